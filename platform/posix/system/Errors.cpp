// The thread's last error and the system's message texts.
#include <map>

#include "platform/posix/system/System.h"

namespace {

// One value for each thread, starting at 0, so a failure on one thread is not seen on another. It
// keeps the last code set until the next SetLastError on the thread; LocalFree, for one, sets it
// back to 0.
thread_local DWORD t_lastError = 0;

// The system's English texts for the codes the library can meet. Each ends in
// CR LF, as the system's texts do.
std::map<DWORD, std::u16string> DefaultTexts()
{
    return {
        {0, u"The operation completed successfully.\r\n"},
        {1, u"Incorrect function.\r\n"},
        {2, u"The system cannot find the file specified.\r\n"},
        {3, u"The system cannot find the path specified.\r\n"},
        {5, u"Access is denied.\r\n"},
        {6, u"The handle is invalid.\r\n"},
        {8, u"Not enough memory resources are available to process this command.\r\n"},
        {13, u"The data is invalid.\r\n"},
        {21, u"The device is not ready.\r\n"},
        {22, u"The device does not recognize the command.\r\n"},
        {23, u"Data error (cyclic redundancy check).\r\n"},
        {29, u"The system cannot write to the specified device.\r\n"},
        {30, u"The system cannot read from the specified device.\r\n"},
        {31, u"A device attached to the system is not functioning.\r\n"},
        {32, u"The process cannot access the file because it is being used by another "
             u"process.\r\n"},
        {50, u"The request is not supported.\r\n"},
        {87, u"The parameter is incorrect.\r\n"},
        {112, u"There is not enough space on the disk.\r\n"},
        {121, u"The semaphore timeout period has expired.\r\n"},
        {122, u"The data area passed to a system call is too small.\r\n"},
        {126, u"The specified module could not be found.\r\n"},
        {127, u"The specified procedure could not be found.\r\n"},
        {170, u"The requested resource is in use.\r\n"},
        {234, u"More data is available.\r\n"},
        {259, u"No more data is available.\r\n"},
        {995, u"The I/O operation has been aborted because of either a thread exit or an "
              u"application request.\r\n"},
        {996, u"Overlapped I/O event is not in a signaled state.\r\n"},
        {997, u"Overlapped I/O operation is in progress.\r\n"},
        {1167, u"The device is not connected.\r\n"},
        {1784, u"The supplied user buffer is not valid for the requested operation.\r\n"},
    };
}

std::map<DWORD, std::u16string>& Texts()
{
    // Built at the first use, not at load, so it is ready even for a caller that runs during
    // static initialisation. All threads share the one map without a lock: change texts only while
    // no other thread formats one.
    static std::map<DWORD, std::u16string> texts = DefaultTexts();
    return texts;
}

}  // namespace

namespace qvposix {
void* AllocateLocal(SIZE_T bytes, bool zero);  // LocalMemory.cpp
void ResetErrorTexts()
{
    // Replaces the whole map, so texts added for codes outside the defaults disappear too.
    Texts() = DefaultTexts();
}

void SetErrorText(DWORD code, const std::u16string& text)
{
    // Adds or overwrites. An empty text makes FormatMessageW treat the code as one without a
    // message.
    Texts()[code] = text;
}
}  // namespace qvposix

extern "C" DWORD WINAPI GetLastError(void)
{
    return t_lastError;
}

extern "C" void WINAPI SetLastError(DWORD code)
{
    t_lastError = code;
}

// Only the form the library uses: a system text, no inserts, in a buffer that
// the call allocates from local memory (released with LocalFree).
extern "C" DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD,
                                       LPWSTR buffer, DWORD, void*)
{
    qvposix::PlatformCall call;
    // Both flags are required; either one alone gives the invalid parameter error, and the
    // caller's pointer is left untouched.
    if (!(flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) || !(flags & FORMAT_MESSAGE_FROM_SYSTEM)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With the allocate flag the argument is not a text buffer but the address of the caller's
    // pointer, hence the cast. It is cleared first, so that a code without a text leaves null
    // there.
    LPWSTR* result = reinterpret_cast<LPWSTR*>(buffer);
    *result = nullptr;
    const auto text = Texts().find(messageId);
    if (text == Texts().end() || text->second.empty()) {
        SetLastError(317);  // ERROR_MR_MID_NOT_FOUND
        return 0;
    }
    const size_t length = text->second.size();
    // Goes past LocalAlloc, so neither the count of its calls nor a planned allocation failure is
    // touched, but the block counts as live until LocalFree. Zeroed memory supplies the
    // terminator, which the copy below does not write. For code 5 the text has 19 units with its
    // CR LF, so 20 units, 40 bytes, are allocated and 19 is returned.
    auto* copy = static_cast<WCHAR*>(
        qvposix::AllocateLocal((length + 1) * sizeof(WCHAR), true));
    text->second.copy(copy, length);
    *result = copy;
    // The length leaves out the terminator but includes the CR LF, which a caller wanting a bare
    // line must strip.
    return static_cast<DWORD>(length);
}
