/* A host that defines functions of the same names as the Windows calls the
   library makes on its platform. The library's calls must still reach its
   own platform: the message of a failed read carries the platform's code and
   text, and none of the host's functions runs. Runs against libquorvel.so on
   the simulated bus, with a mouse that never answers the version query. */
#include <stdio.h>
#include <string.h>

#include <quorvel.h>

static int g_calls = 0;

unsigned GetLastError(void)
{
    ++g_calls;
    return 1234;
}

int CloseHandle(void* handle)
{
    (void)handle;
    ++g_calls;
    return 0;
}

int ReadFile(void* file, void* buffer, unsigned length, unsigned* count, void* overlapped)
{
    (void)file, (void)buffer, (void)length, (void)count, (void)overlapped;
    ++g_calls;
    return 0;
}

int main(void)
{
    static const char expected[] = "ReadPipe failed with error 996: Overlapped I/O event is not in a signaled state.";
    char message[256] = "";
    const QUORVEL_WCHAR* text;
    size_t n = 0;
    if (GetTheDevice() != 1) {
        fprintf(stderr, "own-symbols host: no connection\n");
        return 1;
    }
    if (GetFirmwareVersion() != 0.0) {
        fprintf(stderr, "own-symbols host: the mouse answered, the fault did not apply\n");
        return 1;
    }
    for (text = GetLastErrorMessage(); text && text[n] && n + 1 < sizeof message; ++n) {
        message[n] = text[n] < 0x80 ? (char)text[n] : '?';
    }
    message[n] = 0;
    if (strncmp(message, expected, sizeof expected - 1) != 0 || g_calls != 0) {
        fprintf(stderr, "own-symbols host: message \"%s\", %d calls of the host's own functions\n",
                message, g_calls);
        return 1;
    }
    return 0;
}
