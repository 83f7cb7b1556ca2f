/*
 * Quorvel: device access for the firmware updater of the USB mouse.
 *
 * Twelve plain C functions. The host calls them from one thread at a time:
 * QueryNumberOfDevices, then ConnectToTheDevice (uses the stored count) or
 * GetTheDevice (counts again, overlapped I/O), then the queries and transfer
 * operations of its update procedure, and GetLastErrorMessage after a call
 * that reported failure. ExportFile needs no device.
 *
 * The four transfer operations store the bytes their transfer moved in
 * *bytesWritten or *bytesRead; a null pointer there means the count is not
 * wanted.
 *
 * Everything the host receives belongs to the library; the host frees nothing.
 */
#ifndef QUORVEL_H
#define QUORVEL_H

#if defined(_WIN32)
#  define QUORVEL_CALL __cdecl
#  define QUORVEL_API
#  if !defined(__cplusplus)
#    include <stddef.h> /* wchar_t is a keyword in C++ only */
#  endif
typedef wchar_t QUORVEL_WCHAR;
typedef unsigned long QUORVEL_UINT32; /* the system's DWORD */
#else
#  define QUORVEL_CALL
#  define QUORVEL_API __attribute__((visibility("default")))
#  include <stdint.h>
#  if !defined(__cplusplus)
#    include <uchar.h>
#  endif
typedef char16_t QUORVEL_WCHAR; /* UTF-16 code units, as on Windows */
typedef uint32_t QUORVEL_UINT32;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Connects in the given mode: non-zero overlapped, 0 blocking. 1 connected, 0 failed. */
QUORVEL_API int QUORVEL_CALL ConnectToTheDevice(int mode);
/* Writes the embedded firmware image to "temp.bin" in the current directory. 1 or 0. */
QUORVEL_API int QUORVEL_CALL ExportFile(void);
/* The firmware version the device reports; 0.0 on failure. */
QUORVEL_API double QUORVEL_CALL GetFirmwareVersion(void);
/* The message of the latest recorded failure, or null. Valid until the process ends. */
QUORVEL_API const QUORVEL_WCHAR* QUORVEL_CALL GetLastErrorMessage(void);
/* Counts the devices and connects in overlapped mode. 1 connected, 0 failed. */
QUORVEL_API int QUORVEL_CALL GetTheDevice(void);
/* Sends the write-initialisation block: param2 = *value, param1 = param. */
QUORVEL_API int QUORVEL_CALL InitWriteFirmware(const QUORVEL_UINT32* value, QUORVEL_UINT32 param,
                                               QUORVEL_UINT32* bytesWritten);
/* The device's answer to the supported-command query for the write command; 0 on failure. */
QUORVEL_API int QUORVEL_CALL IsWriteable(void);
/* The number of devices present, -1 on failure. */
QUORVEL_API int QUORVEL_CALL QueryNumberOfDevices(void);
/* Reads one 12-byte acknowledgement block; its content is discarded. */
QUORVEL_API int QUORVEL_CALL ReadFirmware(QUORVEL_UINT32* bytesRead);
/* Sends the firmware-initialisation command; returns the device's answer, 0 on failure. */
QUORVEL_API int QUORVEL_CALL SendInitFWCommand(int first, int second);
/* Sends the update block. */
QUORVEL_API int QUORVEL_CALL UpdateFirmware(QUORVEL_UINT32* bytesWritten);
/* Writes length bytes of raw image data in one transfer. */
QUORVEL_API int QUORVEL_CALL WriteFirmware(QUORVEL_UINT32 length, const void* data,
                                           QUORVEL_UINT32* bytesWritten);

#ifdef __cplusplus
}
#endif

#endif /* QUORVEL_H */
