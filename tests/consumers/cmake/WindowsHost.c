/* A Windows host, for MinGW and for the MSVC ABI alike. Run where no mouse
   is attached (Wine without a device), it checks what the library does then,
   and exits with one bit set per failed check (0: all passed):
     1  no last-error message before any failure
     2  QueryNumberOfDevices() counts 0 devices
     4  GetTheDevice() fails
     8  GetFirmwareVersion() returns 0.0 without a device
    16  ... and leaves a last-error message "... failed with error N: ..."
    32  ExportFile() succeeds (temp.bin in the current directory)
   It uses no C runtime: under the MSVC ABI there is none to link here. */
#include <quorvel.h>

#define STD_OUTPUT_HANDLE ((unsigned long)-11)
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

static void Print(const char* text)
{
    unsigned long length = 0;
    unsigned long written;
    while (text[length] != 0) {
        ++length;
    }
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, 0);
}

/* The message, narrowed to ASCII, on one line. */
static void PrintWide(const QUORVEL_WCHAR* text)
{
    char line[256];
    unsigned long length = 0;
    for (; text[length] != 0 && length + 2 < sizeof line; ++length) {
        line[length] = text[length] < 0x80 ? (char)text[length] : '?';
        if (line[length] == '\r' || line[length] == '\n') {
            line[length] = ' ';
        }
    }
    line[length] = '\n';
    line[length + 1] = 0;
    Print(line);
}

static int Contains(const QUORVEL_WCHAR* text, const char* part)
{
    unsigned long start, i;
    for (start = 0; text[start] != 0; ++start) {
        for (i = 0; part[i] != 0 && text[start + i] == (QUORVEL_WCHAR)part[i]; ++i) {
        }
        if (part[i] == 0) {
            return 1;
        }
    }
    return 0;
}

static int Run(void)
{
    int failed = 0;
    const QUORVEL_WCHAR* message;
    if (GetLastErrorMessage() != 0) {
        failed |= 1;
    }
    if (QueryNumberOfDevices() != 0) {
        failed |= 2;
    }
    if (GetTheDevice() != 0) {
        failed |= 4;
    }
    if (GetFirmwareVersion() != 0.0) {
        failed |= 8;
    }
    message = GetLastErrorMessage();
    if (message == 0 || !Contains(message, " failed with error ")) {
        failed |= 16;
    }
    if (message != 0) {
        Print("quorvel-host: last error: ");
        PrintWide(message);
    }
    if (ExportFile() != 1) {
        failed |= 32;
    }
    Print(failed == 0 ? "quorvel-host: all checks passed\n" : "quorvel-host: checks failed\n");
    return failed;
}

#if defined(_MSC_VER)
/* The compiler references this symbol, the C runtime's, once floating point is used. */
int _fltused = 0;

void HostEntry(void)
{
    ExitProcess((unsigned int)Run());
}
#else
int main(void)
{
    return Run();
}
#endif
