// The subset of the Windows API that the library calls, implemented over POSIX
// (system/), with the device calls served by one of two buses (Bus.h).
//
// Types have the sizes and layouts of a 64-bit Windows process (this build is
// 64-bit), so size fields that the Setup API checks are those of that build.
// Wide text is UTF-16, as on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
// Keeps the entry points visible to other modules even when the build hides symbols by default.
#define QV_PLATFORM_API __attribute__((visibility("default")))

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
// Fixed at 32 bits: unsigned long, the type behind this name on Windows, has 64 bits on 64-bit
// Linux and would change the structure layouts below.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t UINT;
// Wide enough for a pointer, so that a number can travel in a pointer argument and back.
typedef uintptr_t ULONG_PTR;
typedef uintptr_t SIZE_T;
// Signed, so that failure codes, which have the top bit set, compare below zero.
typedef int32_t HRESULT;
// Not wchar_t, which has 32 bits on Linux; literals therefore need TEXT or a u prefix.
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* PVOID;
typedef DWORD* LPDWORD;
typedef BOOL* PBOOL;
typedef void* HANDLE;
typedef HANDLE HLOCAL;
typedef HANDLE HGLOBAL;
typedef HANDLE HWND;
typedef HANDLE HRSRC;
// Points to a type of its own, so in C++ a plain HANDLE is rejected where a module is expected.
typedef struct QvModule* HMODULE;
typedef PVOID HDEVINFO;
// Has to be cast to the function's real type before it is called.
typedef intptr_t (*FARPROC)();
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef struct _SP_DEVINFO_DATA* PSP_DEVINFO_DATA;

#define TRUE 1
#define FALSE 0
// Two levels, as on Windows, so that a macro argument is expanded first.
#define TEXT(quote) QV_TEXT_(quote)
#define QV_TEXT_(quote) u##quote
// The cast through intptr_t sets all 64 bits. WaitForSingleObject takes the same value for the
// current process, so a failed open has to be checked before its result is waited on.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
// Only the low 16 bits survive: 0x10005 becomes 5. The result is a number in the form of a pointer
// and must not be dereferenced.
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)(WORD)(i))
#define MAX_PATH 260

// 16 bytes without padding: 4 + 2 + 2 + 8.
typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;

// The caller's record of one transfer. It must stay in place and serve no other transfer until
// this one has ended, because the outcome is written into it.
typedef struct _OVERLAPPED {
    // The status: pending from the start of the call, final once the transfer has ended.
    ULONG_PTR Internal;
    // The bytes moved, meaningful once Internal is no longer pending.
    ULONG_PTR InternalHigh;
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        PVOID Pointer;
    };
    // Reset when an overlapped pipe transfer starts and signalled when it ends.
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _SP_DEVICE_INTERFACE_DATA {
    // Set by the caller to the size of the structure, 32 bytes here: 4 + 16 + 4 + 8.
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;

typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    // The size of the fixed structure, not of the buffer around it: 4 + 2 bytes, rounded up to 8
    // by alignment.
    DWORD cbSize;
    // Only the first character: the path runs on past the structure, so the buffer must be
    // allocated larger than the type.
    WCHAR DevicePath[1];
} SP_DEVICE_INTERFACE_DETAIL_DATA_W, *PSP_DEVICE_INTERFACE_DETAIL_DATA_W;

// Error codes.
#define ERROR_SUCCESS 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_GEN_FAILURE 31u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_SEM_TIMEOUT 121u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_BUSY 170u
#define ERROR_MORE_DATA 234u
#define ERROR_NO_MORE_ITEMS 259u
#define ERROR_OPERATION_ABORTED 995u
#define ERROR_IO_INCOMPLETE 996u
// Comes with a FALSE result although nothing has failed: the transfer is under way and its outcome
// follows later.
#define ERROR_IO_PENDING 997u
#define ERROR_DEVICE_NOT_CONNECTED 1167u
#define ERROR_INVALID_USER_BUFFER 1784u

// Files and waits.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
// Has the same bits as INFINITE, but is a result and not a time.
#define WAIT_FAILED 0xFFFFFFFFu

// Messages and local memory.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x1000u
#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
// The sublanguage sits above the low ten bits: MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT) is
// 0x0400.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define LMEM_FIXED 0x0u
#define LMEM_ZEROINIT 0x40u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define STRSAFE_MAX_CCH 2147483647u
#define S_OK ((HRESULT)0)
// The low 16 bits carry the Win32 code: 0x7A is 122, ERROR_INSUFFICIENT_BUFFER, and 0x57 in the
// next one is 87, ERROR_INVALID_PARAMETER.
#define STRSAFE_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007A)
#define STRSAFE_E_INVALID_PARAMETER ((HRESULT)0x80070057)

// Setup API and driver installation.
#define DIGCF_PRESENT 0x2u
#define DIGCF_DEVICEINTERFACE 0x10u
#define SPINT_ACTIVE 0x1u
#define INSTALLFLAG_FORCE 0x1u

// Modules.
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x2u
// Makes the name argument of GetModuleHandleExW an address inside the wanted module instead of
// text.
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x4u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x800u

extern "C" {

QV_PLATFORM_API DWORD WINAPI GetLastError(void);
QV_PLATFORM_API void WINAPI SetLastError(DWORD code);
// With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of an LPWSTR; the
// block stored there is the caller's to release with LocalFree.
QV_PLATFORM_API DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId,
                                            DWORD languageId, LPWSTR buffer, DWORD size,
                                            void* arguments);
QV_PLATFORM_API HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
QV_PLATFORM_API SIZE_T WINAPI LocalSize(HLOCAL block);
QV_PLATFORM_API HLOCAL WINAPI LocalFree(HLOCAL block);
QV_PLATFORM_API int WINAPI lstrlenW(LPCWSTR text);
// The size counts characters with the terminator, not bytes.
QV_PLATFORM_API HRESULT StringCchPrintfW(LPWSTR dest, size_t cchDest, LPCWSTR format, ...);

QV_PLATFORM_API HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                          LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                          DWORD flagsAndAttributes, HANDLE templateFile);
QV_PLATFORM_API BOOL WINAPI CloseHandle(HANDLE object);
QV_PLATFORM_API HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset,
                                           BOOL initialState, LPCWSTR name);
QV_PLATFORM_API BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD count,
                                     LPOVERLAPPED overlapped);
QV_PLATFORM_API BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD count,
                                      LPOVERLAPPED overlapped);
QV_PLATFORM_API DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);
QV_PLATFORM_API BOOL WINAPI GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped,
                                                LPDWORD count, BOOL wait);
QV_PLATFORM_API BOOL WINAPI CancelIo(HANDLE file);

QV_PLATFORM_API HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator,
                                                     HWND parent, DWORD flags);
// The index runs up from 0 until the call fails with ERROR_NO_MORE_ITEMS.
QV_PLATFORM_API BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO list, PSP_DEVINFO_DATA device,
                                                        const GUID* classGuid, DWORD index,
                                                        PSP_DEVICE_INTERFACE_DATA data);
// Meant to be called twice: first with no detail buffer to learn the required size, then with a
// buffer of that size.
QV_PLATFORM_API BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(
    HDEVINFO list, PSP_DEVICE_INTERFACE_DATA data, PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
    DWORD detailSize, DWORD* requiredSize, PSP_DEVINFO_DATA device);
QV_PLATFORM_API BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO list);
QV_PLATFORM_API BOOL WINAPI UpdateDriverForPlugAndPlayDevicesW(HWND parent, LPCWSTR hardwareId,
                                                               LPCWSTR infPath, DWORD flags,
                                                               PBOOL rebootRequired);

QV_PLATFORM_API HMODULE WINAPI GetModuleHandleW(LPCWSTR name);
QV_PLATFORM_API BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);
QV_PLATFORM_API DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size);
QV_PLATFORM_API HMODULE WINAPI LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
QV_PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
QV_PLATFORM_API HANDLE WINAPI GetCurrentProcess(void);
QV_PLATFORM_API BOOL WINAPI IsWow64Process(HANDLE process, PBOOL wow64);

QV_PLATFORM_API HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
QV_PLATFORM_API DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
QV_PLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
QV_PLATFORM_API LPVOID WINAPI LockResource(HGLOBAL resource);

}  // extern "C"
