/* Prints the firmware version of the mouse in update mode, or why it
   cannot. Exit status 0 when it printed the version, 1 otherwise. */
#include <stdio.h>

#include <quorvel.h>

/* The message is the latest one recorded: it is this call's reason only if
   the call recorded it, that is if it is not the one from before the call. */
static int Failed(const char* call, const QUORVEL_WCHAR* before)
{
    const QUORVEL_WCHAR* message = GetLastErrorMessage();
    fprintf(stderr, "version: %s failed", call);
    if (message != NULL && message != before) {
        fputs(": ", stderr);
        /* UTF-16, ending in CR LF; ASCII here, the rest shown as '?'. */
        for (; *message != 0 && *message != '\r'; ++message) {
            fputc(*message < 0x80 ? (char)*message : '?', stderr);
        }
    }
    fputc('\n', stderr);
    return 1;
}

int main(void)
{
    const QUORVEL_WCHAR* before;
    double version;
    int mice = QueryNumberOfDevices();
    if (mice != 1) {
        fprintf(stderr, "version: %d mice in update mode, expected one\n", mice);
        return 1;
    }
    before = GetLastErrorMessage();
    if (GetTheDevice() != 1) {
        return Failed("GetTheDevice", before);
    }
    before = GetLastErrorMessage();
    version = GetFirmwareVersion();
    if (version <= 0.0) {
        return Failed("GetFirmwareVersion", before);
    }
    printf("firmware version %.2f, takes firmware writes: %s\n", version,
           IsWriteable() ? "yes" : "no");
    return 0;
}
