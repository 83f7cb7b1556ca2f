/* The header's declarations, taken with the types a host expects of them:
   a changed parameter, result or calling convention fails to compile. */
#include <quorvel.h>

/* The sizes the DLL's callers and the device blocks rely on. */
typedef char QuorvelUint32IsFourBytes[sizeof(QUORVEL_UINT32) == 4 ? 1 : -1];
typedef char QuorvelWcharIsTwoBytes[sizeof(QUORVEL_WCHAR) == 2 ? 1 : -1];

int QuorvelHeaderCheck(void);

int QuorvelHeaderCheck(void)
{
    int (QUORVEL_CALL *connect)(int) = ConnectToTheDevice;
    int (QUORVEL_CALL *exportFile)(void) = ExportFile;
    double (QUORVEL_CALL *version)(void) = GetFirmwareVersion;
    const QUORVEL_WCHAR* (QUORVEL_CALL *message)(void) = GetLastErrorMessage;
    int (QUORVEL_CALL *getDevice)(void) = GetTheDevice;
    int (QUORVEL_CALL *initWrite)(const QUORVEL_UINT32*, QUORVEL_UINT32, QUORVEL_UINT32*) =
        InitWriteFirmware;
    int (QUORVEL_CALL *writeable)(void) = IsWriteable;
    int (QUORVEL_CALL *count)(void) = QueryNumberOfDevices;
    int (QUORVEL_CALL *read)(QUORVEL_UINT32*) = ReadFirmware;
    int (QUORVEL_CALL *initFw)(int, int) = SendInitFWCommand;
    int (QUORVEL_CALL *update)(QUORVEL_UINT32*) = UpdateFirmware;
    int (QUORVEL_CALL *write)(QUORVEL_UINT32, const void*, QUORVEL_UINT32*) = WriteFirmware;
    return connect != 0 && exportFile != 0 && version != 0 && message != 0 && getDevice != 0 &&
           initWrite != 0 && writeable != 0 && count != 0 && read != 0 && initFw != 0 &&
           update != 0 && write != 0;
}
