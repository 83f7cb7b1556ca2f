/*
 * Puts a logging layer between the updater and the library. TraceApi stores the real function
 * table in the one global tracer and returns a table of wrappers with the same signatures. A
 * traced wrapper calls Remember, passes its arguments on unchanged, hands call and result to Log,
 * and returns what the library returned. Comparing the library's message before and after the call
 * shows which call recorded it. The state is shared and has no lock, so calls must not overlap,
 * and a second TraceApi call redirects the tables handed out earlier.
 */
#include "programs/quorvel-update/TraceApi.h"

#include <string>

#include "programs/core/FirmwareImage.h"
#include "programs/core/Utf8.h"

namespace {

// The exports are plain function pointers without room for a context: the
// tracer's state is this one record.
struct Tracer {
    // Must be an untraced table: with the wrappers in it, each would call itself without end.
    QuorvelApi real;
    MessageSink sink;
    // Pointer and text are both kept: a new pointer reveals a new message with the same words, and
    // a changed text reveals a buffer rewritten in place. The old pointer is only compared in Log,
    // not read through, as the call may have ended its buffer.
    const QUORVEL_WCHAR* message = nullptr;
    std::string messageText;
};
Tracer tracer;

// Called before each traced call: the message it may replace.
void Remember()
{
    tracer.message = tracer.real.GetLastErrorMessage();
    tracer.messageText = Utf8FromUtf16(tracer.message);
}

// Runs after the real call and relies on Remember having run before it. A message with the same
// pointer and the same text counts as left over from an earlier call and is not written again.
void Log(const std::string& call, const std::string& result)
{
    WriteMessage(tracer.sink, "quorvel-update: ", "call " + call + " = " + result);
    const QUORVEL_WCHAR* now = tracer.real.GetLastErrorMessage();
    std::string text = Utf8FromUtf16(now);
    if (now && (now != tracer.message || text != tracer.messageText)) {
        // Line ends at the back are dropped, so "failed\r\n" becomes "failed" before it is put on
        // a trace line.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        WriteMessage(tracer.sink, "quorvel-update: ", "  library message: " + text);
    }
}

std::string Number(long long value)
{
    return std::to_string(value);
}

int QUORVEL_CALL TracedConnectToTheDevice(int mode)
{
    Remember();
    const int result = tracer.real.ConnectToTheDevice(mode);
    Log("ConnectToTheDevice(" + Number(mode) + ")", Number(result));
    return result;
}

int QUORVEL_CALL TracedExportFile()
{
    Remember();
    const int result = tracer.real.ExportFile();
    Log("ExportFile()", Number(result));
    return result;
}

double QUORVEL_CALL TracedGetFirmwareVersion()
{
    Remember();
    const double result = tracer.real.GetFirmwareVersion();
    // VersionText, because the result is a double: Number takes a long long and would turn 1.25
    // into 1.
    Log("GetFirmwareVersion()", VersionText(result));
    return result;
}

// Not traced itself: the updater asks for the message around every step.
const QUORVEL_WCHAR* QUORVEL_CALL TracedGetLastErrorMessage()
{
    return tracer.real.GetLastErrorMessage();
}

int QUORVEL_CALL TracedGetTheDevice()
{
    Remember();
    const int result = tracer.real.GetTheDevice();
    Log("GetTheDevice()", Number(result));
    return result;
}

int QUORVEL_CALL TracedInitWriteFirmware(const QUORVEL_UINT32* value, QUORVEL_UINT32 param, QUORVEL_UINT32* written)
{
    Remember();
    const int result = tracer.real.InitWriteFirmware(value, param, written);
    // The pointers are read after the call, so written shows what the library stored. A null
    // pointer is logged as 0 and still passed on as null.
    Log("InitWriteFirmware(&" + Number(value ? *value : 0) + ", " + Number(param) + ", &written)",
        Number(result) + ", written " + Number(written ? *written : 0));
    return result;
}

int QUORVEL_CALL TracedIsWriteable()
{
    Remember();
    const int result = tracer.real.IsWriteable();
    Log("IsWriteable()", Number(result));
    return result;
}

int QUORVEL_CALL TracedQueryNumberOfDevices()
{
    Remember();
    const int result = tracer.real.QueryNumberOfDevices();
    Log("QueryNumberOfDevices()", Number(result));
    return result;
}

int QUORVEL_CALL TracedReadFirmware(QUORVEL_UINT32* read)
{
    Remember();
    const int result = tracer.real.ReadFirmware(read);
    Log("ReadFirmware(&read)", Number(result) + ", read " + Number(read ? *read : 0));
    return result;
}

int QUORVEL_CALL TracedSendInitFWCommand(int first, int second)
{
    Remember();
    const int result = tracer.real.SendInitFWCommand(first, second);
    char crc[16];
    // The cast prints a negative int as its 32-bit pattern, -1 as 0xFFFFFFFF. Prefix, eight digits
    // and the terminator take 11 of the 16 bytes.
    std::snprintf(crc, sizeof crc, "0x%08X", static_cast<unsigned>(second));
    Log("SendInitFWCommand(" + Number(first) + ", " + crc + ")", Number(result));
    return result;
}

int QUORVEL_CALL TracedUpdateFirmware(QUORVEL_UINT32* written)
{
    Remember();
    const int result = tracer.real.UpdateFirmware(written);
    Log("UpdateFirmware(&written)", Number(result) + ", written " + Number(written ? *written : 0));
    return result;
}

int QUORVEL_CALL TracedWriteFirmware(QUORVEL_UINT32 length, const void* data, QUORVEL_UINT32* written)
{
    Remember();
    const int result = tracer.real.WriteFirmware(length, data, written);
    // The chunk's bytes are not written, only the word "data"; the length before it tells how much
    // was passed.
    Log("WriteFirmware(" + Number(length) + ", data, &written)",
        Number(result) + ", written " + Number(written ? *written : 0));
    return result;
}

}  // namespace

QuorvelApi TraceApi(const QuorvelApi& real, const MessageSink& sink)
{
    // Set before the table is returned, since the wrappers reach the library and the sink only
    // through this record.
    tracer.real = real;
    tracer.sink = sink;
    // Each entry is assigned by hand: an export added to QuorvelApi needs a wrapper and a line
    // here, or it is missing under --verbose.
    QuorvelApi traced;
    traced.ConnectToTheDevice = &TracedConnectToTheDevice;
    traced.ExportFile = &TracedExportFile;
    traced.GetFirmwareVersion = &TracedGetFirmwareVersion;
    traced.GetLastErrorMessage = &TracedGetLastErrorMessage;
    traced.GetTheDevice = &TracedGetTheDevice;
    traced.InitWriteFirmware = &TracedInitWriteFirmware;
    traced.IsWriteable = &TracedIsWriteable;
    traced.QueryNumberOfDevices = &TracedQueryNumberOfDevices;
    traced.ReadFirmware = &TracedReadFirmware;
    traced.SendInitFWCommand = &TracedSendInitFWCommand;
    traced.UpdateFirmware = &TracedUpdateFirmware;
    traced.WriteFirmware = &TracedWriteFirmware;
    return traced;
}
