#pragma once

#include "platform/Platform.h"

// Builds "<operation> failed with error <code>: <system text>" for the calling
// thread's last system error and makes it the last-error message.
void RecordErrorMessage(LPCWSTR operation);
