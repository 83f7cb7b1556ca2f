// --verbose: the twelve exports wrapped, so that every call is written to a
// stream with its arguments, its result and any message it recorded.
#pragma once

#include <cstdio>

#include "programs/core/QuorvelApi.h"

// The returned pointers trace through `real` to `stream`; one tracer per process.
QuorvelApi TraceApi(const QuorvelApi& real, std::FILE* stream);
