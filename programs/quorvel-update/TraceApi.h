// --verbose: the twelve exports wrapped, so that every call is written to a
// stream with its arguments, its result and any message it recorded.
#pragma once

#include "programs/core/QuorvelApi.h"
#include "programs/quorvel-update/Wrap.h"

// The returned pointers trace through `real` to `sink`; one tracer per process.
QuorvelApi TraceApi(const QuorvelApi& real, const MessageSink& sink);
