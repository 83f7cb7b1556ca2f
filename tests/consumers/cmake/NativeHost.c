/* A Linux host: counts the mice, connects in overlapped mode, and prints the
   firmware version and whether the mouse takes writes. With an argument it
   fails unless the version printed is that text. Exit 0 on success. */
#include <stdio.h>
#include <string.h>

#include <quorvel.h>

static void PrintMessage(const char* what)
{
    const QUORVEL_WCHAR* message = GetLastErrorMessage();
    fprintf(stderr, "quorvel-host: %s failed: ", what);
    if (message == NULL) {
        fputs("(no message)", stderr);
    }
    for (; message != NULL && *message != 0; ++message) {
        fputc(*message < 0x80 ? (char)*message : '?', stderr);
    }
    fputc('\n', stderr);
}

int main(int argc, char** argv)
{
    const char* expected = argc > 1 ? argv[1] : NULL;
    char version[32];
    int devices = QueryNumberOfDevices();
    if (devices != 1) {
        fprintf(stderr, "quorvel-host: %d devices, expected one\n", devices);
        return 1;
    }
    if (!GetTheDevice()) {
        PrintMessage("GetTheDevice");
        return 1;
    }
    snprintf(version, sizeof version, "%.2f", GetFirmwareVersion());
    if (strcmp(version, "0.00") == 0) {
        PrintMessage("GetFirmwareVersion");
        return 1;
    }
    printf("quorvel-host: %d device, firmware version %s, writeable %d\n", devices, version,
           IsWriteable());
    if (expected != NULL && strcmp(version, expected) != 0) {
        fprintf(stderr, "quorvel-host: expected version %s\n", expected);
        return 1;
    }
    return 0;
}
