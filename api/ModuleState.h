// The one module-wide record. It holds its load values from the moment the
// library is loaded and is never reset. Its pipes and events are closed when
// the library is unloaded; message blocks live until the process ends.
#pragma once

#include "platform/Platform.h"

typedef BOOL(WINAPI* IsWow64ProcessFn)(HANDLE process, PBOOL wow64);
typedef BOOL(WINAPI* UpdateDriverFn)(HWND parent, LPCWSTR hardwareId, LPCWSTR infPath, DWORD flags,
                                     PBOOL rebootRequired);

struct ModuleState {
    LONG overlappedMode;     // non-zero: pipes opened for overlapped I/O (any non-zero value)
    HANDLE readEvent;        // signalled when an overlapped read on the in pipe ends
    HANDLE writeEvent;       // the same for writes on the out pipe
    LPCWSTR lastErrorMessage;  // latest recorded failure, or null
    HANDLE inPipe;           // "PIPE_0x00", device to host; 0 when not open
    HANDLE outPipe;          // "PIPE_0x01", host to device; 0 when not open
    OVERLAPPED writeOverlapped;  // the one record every overlapped write uses
    OVERLAPPED readOverlapped;   // the one record every overlapped read uses
    LONG deviceCount;        // latest count, -1 when counting failed
    DWORD deviceIndex;       // interface whose pipes a connect opens; stays 0
    IsWow64ProcessFn isWow64Process;  // looked up at load, null where the system lacks it
    UpdateDriverFn updateDriver;      // the system's installer, found at the first installation
};

extern ModuleState g_module;

// Runs once when a process loads the library, from the platform's load frame.
void OnProcessAttach();

// Runs when the library is unloaded while the process goes on (FreeLibrary),
// from the platform's load frame: closes the pipes and events. Nothing else
// is released: a message the host was given stays valid until the process
// ends.
void OnProcessDetach();
