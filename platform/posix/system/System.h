// What the files of the Windows subset on POSIX share, and what the buses
// use of it: wide text, the status a transfer leaves in its OVERLAPPED
// record, disk files, and the few settings that a test may change through
// the simulation's controls.
#pragma once

#include <string>

#include "platform/posix/WinApi.h"

namespace qvposix {

// A platform call is under way on this thread (see InsidePlatform).
struct PlatformCall {
    PlatformCall();
    ~PlatformCall();
};
bool InsidePlatform();

// ---- Wide text
std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);
bool EqualsIgnoreCase(const std::u16string& a, const std::u16string& b);
// \\?\ or \\.\: a device rather than a file on disk.
bool IsDevicePath(LPCWSTR name);

// ---- OVERLAPPED::Internal holds an NT status, as on Windows; the buses'
// errors are carried as Win32 codes in the NTWIN32 facility.
constexpr ULONG_PTR kStatusSuccess = 0;
constexpr ULONG_PTR kStatusPending = 0x103;
constexpr ULONG_PTR kStatusCancelled = 0xC0000120;
ULONG_PTR StatusFromError(DWORD error);
DWORD ErrorFromStatus(ULONG_PTR status);
bool IsErrorStatus(ULONG_PTR status);
// GetOverlappedResult of a record that has ended (or that nothing will end):
// its count, and its status as the outcome and the last error.
BOOL ReportRecord(const OVERLAPPED& overlapped, LPDWORD count);

// ---- Disk files: handles of their own range, apart from the bus's.
HANDLE OpenDiskFile(LPCWSTR name, DWORD share, DWORD disposition);
bool IsDiskFile(HANDLE handle);
BOOL WriteDiskFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD count);
BOOL CloseDiskFile(HANDLE file);

// ---- Settings of the system that the simulated bus offers tests. Each
// reverts with ResetSystemSettings.
// Called by LocalAlloc first: true when this allocation is to fail (it then
// has set the last error).
void SetAllocationFault(bool (*fails)());
// Called by LoadLibraryExW, and by GetProcAddress on the module it loads,
// first, with the call's name, the module's or the function's name and the
// load flags: true when this call is to fail (it then has set the last error).
void SetModuleCallHook(bool (*hook)(const char* function, const std::u16string& name, DWORD flags));
// Called by the Setup API's calls and by ReadFile and WriteFile on a device
// first, with the call's name, its handle, a text and two numbers that it
// was given (system/DeviceLists.cpp, system/DeviceCalls.cpp say which).
void SetDeviceCallHook(void (*hook)(const char* function, HANDLE handle, const std::u16string& text,
                                    DWORD a0, DWORD a1));
// Called where SetupDiGetClassDevsW (at once), SetupDiEnumDeviceInterfaces
// and SetupDiGetDeviceInterfaceDetailW (with a buffer) do their work, the
// latter two once their arguments passed: true when this call is to fail (it
// then has set the last error).
void SetSetupCallFault(bool (*fails)(const char* function));
// SetupDiGetDeviceInterfaceDetailW without a buffer reports no required size.
void SetDetailSizeUnreported(bool unreported);
// What the device calls' files (DeviceCalls.cpp, DeviceLists.cpp) give the
// device-call hook.
void JournalDeviceCall(const char* function, HANDLE handle, const std::u16string& text, DWORD a0, DWORD a1);
size_t LiveLocalBlocks();
size_t LocalAllocCalls();
void SetErrorText(DWORD code, const std::u16string& text);
void SetWow64(bool wow64);
void ReplaceResource(LPCWSTR type, WORD id, const void* data, DWORD size);
void RemoveResource(LPCWSTR type, WORD id);
void ResetSystemSettings();

}  // namespace qvposix
