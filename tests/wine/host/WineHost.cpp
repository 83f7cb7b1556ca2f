// The Windows side of the Wine tests. Loads the real Quorvel.dll with
// LoadLibraryW, resolves its exports and runs the steps named on the command
// line, printing one "end" line per step (and "item" lines inside it) that the
// simulator, which started this process, checks. One scenario per process:
// the library's module state is never reset, but by a "free" and a "load".
//
//   qv_wine_host.exe [--by-ordinal] [--plug KEY=0|1;...] DLL STEP...
//
// Output, flushed line by line so that the simulator can act between steps:
//   begin <i> <step>
//   item <i> <kind> key=value...
//   end <i> <step> key=value...
// Strings are quoted UTF-8 with \r \n \t \" \\ and \xNN escapes.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <setupapi.h>
#include <winver.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "include/quorvel.h"
#include "tests/wine/common/Pattern.h"

namespace {

// Drives a loaded DLL through the steps of the command line and reports each outcome as text on
// stdout. wmain sets the registry flags, loads the library, has Resolve fill the table of exports
// and passes one argument after the other to Host::Run. Output goes through Line, which prints
// when it is destroyed, so the lifetime of a Line decides the order of the output. Steps build on
// each other: the library's own state, the kept messages and the held pipe last from one step to
// the next. This GUID has to match the one spelled out in Plug.
const GUID kBulkInterfaceClass = {
    0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};

// Converts in two passes, the first of which asks for the size alone. With length -1 the
// terminator counts as well: "AB" needs 3 bytes and is cut back to 2. A null pointer, an empty
// text and a failed conversion all give an empty string.
std::string Utf8(const wchar_t* text, int length = -1)
{
    if (!text) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    }
    if (length < 0 && !out.empty()) {
        out.pop_back();  // the terminator was converted, too
    }
    return out;
}

// Works on bytes, not characters, so the output is pure ASCII: an e with acute accent, C3 A9 in
// UTF-8, comes out as \xC3\xA9.
std::string Quote(const std::string& text)
{
    std::string out = "\"";
    // The bytes are taken as unsigned, since a negative char would be widened to more than two hex
    // digits and overrun the four characters that hex has room for.
    for (const unsigned char c : text) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Collects one output line and prints it in the destructor. A temporary prints at the end of its
// statement, a named Line at the end of its scope, after any item lines printed meanwhile. Copying
// is deleted, because a copy would print the line twice.
class Line {
public:
    explicit Line(std::string head) : text_(std::move(head)) {}
    Line(const Line&) = delete;
    ~Line()
    {
        text_ += '\n';
        std::fputs(text_.c_str(), stdout);
        // Standard output to a pipe is buffered in blocks, so without the flush the reader would
        // not see a line until much later.
        std::fflush(stdout);
    }
    Line& Int(const char* key, long long value)
    {
        return Raw(key, std::to_string(value));
    }
    Line& Hex(const char* key, unsigned long long value)
    {
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%llX", value);
        return Raw(key, hex);
    }
    Line& Real(const char* key, double value)
    {
        char text[40];
        // Seventeen significant digits bring a double back exactly when the text is parsed again.
        std::snprintf(text, sizeof text, "%.17g", value);
        return Raw(key, text);
    }
    Line& Str(const char* key, const std::string& value) { return Raw(key, Quote(value)); }
    // Adds the value as it stands, without quotes. The value must therefore hold no blanks or line
    // breaks; free text goes through Str. It also keeps msg=null apart from a message that reads
    // "null".
    Line& Raw(const char* key, const std::string& value)
    {
        text_ += ' ';
        text_ += key;
        text_ += '=';
        text_ += value;
        return *this;
    }

private:
    std::string text_;
};

// The exports as the public header types them, so that a call through a
// pointer uses exactly the header's calling convention and signature.
struct Exports {
    decltype(&::ConnectToTheDevice) connectToTheDevice = nullptr;
    decltype(&::ExportFile) exportFile = nullptr;
    decltype(&::GetFirmwareVersion) getFirmwareVersion = nullptr;
    decltype(&::GetLastErrorMessage) getLastErrorMessage = nullptr;
    decltype(&::GetTheDevice) getTheDevice = nullptr;
    decltype(&::InitWriteFirmware) initWriteFirmware = nullptr;
    decltype(&::IsWriteable) isWriteable = nullptr;
    decltype(&::QueryNumberOfDevices) queryNumberOfDevices = nullptr;
    decltype(&::ReadFirmware) readFirmware = nullptr;
    decltype(&::SendInitFWCommand) sendInitFWCommand = nullptr;
    decltype(&::UpdateFirmware) updateFirmware = nullptr;
    decltype(&::WriteFirmware) writeFirmware = nullptr;
};

// The slot supplies the function type and the address is taken on trust: the compiler cannot tell
// whether both belong to the same export, so the pairing in Resolve has to be right.
template <typename Fn>
void Assign(Fn& slot, FARPROC address)
{
    // The detour through void(*)() keeps GCC from warning about the cast
    // between unrelated function types.
    slot = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(address));
}

struct ExportName {
    const char* name;
    WORD ordinal;  // the library's .def numbers them alphabetically from 1
};
// The position in this table is also the index into found in Resolve. A reordered or inserted
// entry needs the same change in the assignments there, and in the length 12 used there.
const ExportName kExportNames[] = {
    {"ConnectToTheDevice", 1}, {"ExportFile", 2},      {"GetFirmwareVersion", 3},
    {"GetLastErrorMessage", 4}, {"GetTheDevice", 5},   {"InitWriteFirmware", 6},
    {"IsWriteable", 7},        {"QueryNumberOfDevices", 8}, {"ReadFirmware", 9},
    {"SendInitFWCommand", 10}, {"UpdateFirmware", 11}, {"WriteFirmware", 12},
};

// Looks up all addresses before filling a single slot, so ex stays untouched when one is missing.
// The first missing export ends the search and is reported by name, even when the lookup went by
// ordinal. Its item line carries index 0, as the steps count from 1.
bool Resolve(HMODULE module, bool byOrdinal, Exports& ex)
{
    FARPROC found[12] = {};
    for (size_t i = 0; i < 12; ++i) {
        // An ordinal travels in the low word of the name pointer, which is what MAKEINTRESOURCEA
        // builds.
        found[i] = byOrdinal ? GetProcAddress(module, MAKEINTRESOURCEA(kExportNames[i].ordinal))
                             : GetProcAddress(module, kExportNames[i].name);
        if (!found[i]) {
            Line("item 0 unresolved").Str("name", kExportNames[i].name);
            return false;
        }
    }
    Assign(ex.connectToTheDevice, found[0]);
    Assign(ex.exportFile, found[1]);
    Assign(ex.getFirmwareVersion, found[2]);
    Assign(ex.getLastErrorMessage, found[3]);
    Assign(ex.getTheDevice, found[4]);
    Assign(ex.initWriteFirmware, found[5]);
    Assign(ex.isWriteable, found[6]);
    Assign(ex.queryNumberOfDevices, found[7]);
    Assign(ex.readFirmware, found[8]);
    Assign(ex.sendInitFWCommand, found[9]);
    Assign(ex.updateFirmware, found[10]);
    Assign(ex.writeFirmware, found[11]);
    return true;
}

class Stopwatch {
public:
    Stopwatch()
    {
        QueryPerformanceFrequency(&frequency_);
        QueryPerformanceCounter(&start_);
    }
    long long Ms() const
    {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        // Multiplying first keeps times below one second from becoming 0. At 10,000,000 ticks a
        // second, 15,000 ticks give 15,000,000 / 10,000,000 = 1 ms; the fraction is dropped.
        return (now.QuadPart - start_.QuadPart) * 1000 / frequency_.QuadPart;
    }

private:
    LARGE_INTEGER frequency_, start_;
};

// Filled with this before a call, so that a count the call never wrote shows.
constexpr QUORVEL_UINT32 kUnwritten = 0xDEADBEEF;

// The common reflected CRC-32, one bit at a time: the ASCII text "123456789" gives 0xCBF43926, and
// no bytes at all give 0.
uint32_t Crc32(const std::vector<uint8_t>& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) {
            // The subtraction turns the low bit into a mask, all ones for 1 and zero for 0, so the
            // polynomial is applied just when the bit shifted out was set.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD size = GetFileSize(file, nullptr);
    bytes.resize(size);
    DWORD got = 0;
    // An empty file counts as read without a call to ReadFile. For other sizes a short read is a
    // failure, even if the call itself succeeded.
    const BOOL ok = size == 0 || ReadFile(file, bytes.data(), size, &got, nullptr);
    CloseHandle(file);
    return ok && got == size;
}

bool WriteWholeFile(const wchar_t* path, const void* data, DWORD size)
{
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, data, size, &written, nullptr);
    // CloseHandle stands first in the condition so that the handle is closed after a failed write,
    // too. A partial write counts as failure.
    return CloseHandle(file) && ok && written == size;
}

// The version an S-record image names in its header record: "QVFW <version>".
std::string ImageVersion(const std::vector<uint8_t>& image)
{
    const std::string text(image.begin(), image.end());
    // Ten characters are the shortest complete header: the type, the count, a 2-byte address and
    // the checksum, without data.
    if (text.size() < 10 || text.compare(0, 2, "S0") != 0) {
        return {};
    }
    const size_t end = text.find_first_of("\r\n");
    const std::string record = text.substr(0, end);
    std::string data;
    // Count byte and 2-byte address first, checksum last.
    for (size_t at = 8; at + 2 < record.size(); at += 2) {
        // Two hex digits make one character. In S00B00005156465720312E32 followed by a checksum,
        // the data starts at character 8 and reads "QVFW 1.2", from which the version "1.2" is
        // returned. The loop's bound leaves out the last two characters, the checksum.
        data += static_cast<char>(std::strtoul(record.substr(at, 2).c_str(), nullptr, 16));
    }
    const size_t tag = data.find("QVFW ");
    return tag == std::string::npos ? std::string() : data.substr(tag + 5);
}

// "KEY=0|1;..." sets the Linked flag of each interface key named: the
// Setup API lists an interface as present only while it is 1. Done by the
// host because a "reg import" would cost one more Wine process per scenario.
bool Plug(const std::wstring& flags)
{
    int set = 0;
    int failed = 0;
    size_t at = 0;
    while (at < flags.size()) {
        size_t end = flags.find(L';', at);
        const std::wstring entry = flags.substr(at, end - at);
        // The position moves on before the entry is examined, so that the continue below cannot
        // loop on the same entry. In "A=1;B=0" the first entry ends at 3 and the next starts at 4;
        // the last one runs to the end of the text.
        at = end == std::wstring::npos ? flags.size() : end + 1;
        // The last '=' separates the flag, so a key may contain '=' itself.
        const size_t eq = entry.rfind(L'=');
        if (eq == std::wstring::npos) {
            ++failed;
            continue;
        }
        const std::wstring key =
            L"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\"
            L"{00873fdf-61a8-11d1-aa5e-00c04fb1728b}\\" +
            entry.substr(0, eq) + L"\\#\\Control";
        // Nothing but exactly "1" sets the flag; an empty or different value clears it.
        const DWORD linked = entry.substr(eq + 1) == L"1" ? 1 : 0;
        HKEY handle = nullptr;
        // Creates the key when it does not exist yet, so a mistyped name adds a key instead of
        // counting as failed.
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &handle, nullptr) != ERROR_SUCCESS) {
            ++failed;
            continue;
        }
        // The comparison is evaluated before the addition, so a failed write adds 1 to failed.
        failed += RegSetValueExW(handle, L"Linked", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&linked),
                                 sizeof linked) != ERROR_SUCCESS;
        RegCloseKey(handle);
        ++set;
    }
    // A list without a usable entry is a failure as well, even though nothing went wrong on the
    // way.
    return set > 0 && failed == 0;
}

class Host {
public:
    Host(std::wstring path, bool byOrdinal, HMODULE module, const Exports& ex)
        : path_(std::move(path)), byOrdinal_(byOrdinal), module_(module), ex_(ex)
    {
    }

    void Run(int index, const std::wstring& step)
    {
        const size_t colon = step.find(L':');
        const std::wstring name = step.substr(0, colon);
        const std::wstring rest = colon == std::wstring::npos ? L"" : step.substr(colon + 1);
        const std::string head = "end " + std::to_string(index) + " " + Utf8(name.c_str());
        index_ = index;
        Line("begin " + std::to_string(index) + " " + Utf8(name.c_str()));

        const std::vector<long long> n = Numbers(rest);
        auto arg = [&n](size_t i) { return i < n.size() ? n[i] : 0LL; };
        Stopwatch watch;
        // "<transfer>-nocount" passes a null count, which the library takes
        // as not wanted; the end line then has no count.
        const std::wstring noCountTail = L"-nocount";
        const bool noCount = EndsWith(name, noCountTail);
        const std::wstring base = noCount ? name.substr(0, name.size() - noCountTail.size()) : name;
        QUORVEL_UINT32 count = kUnwritten;
        QUORVEL_UINT32* const countArg = noCount ? nullptr : &count;
        auto transferEnd = [&](int result) {
            Line line(head);
            line.Int("result", result);
            if (!noCount) {
                line.Int("count", count);
            }
            line.Int("ms", watch.Ms());
        };
        if (name == L"count") {
            const int result = ex_.queryNumberOfDevices();
            Line(head).Int("result", result).Int("ms", watch.Ms());
        } else if (name == L"get") {
            const int result = ex_.getTheDevice();
            const DWORD error = GetLastError();
            Line(head).Int("result", result).Int("lasterror", error).Int("ms", watch.Ms());
        } else if (name == L"connect") {
            const int result = ex_.connectToTheDevice(static_cast<int>(arg(0)));
            const DWORD error = GetLastError();
            Line(head).Int("result", result).Int("lasterror", error).Int("ms", watch.Ms());
        } else if (name == L"version") {
            const double result = ex_.getFirmwareVersion();
            Line(head).Real("result", result).Int("ms", watch.Ms());
        } else if (name == L"writeable") {
            const int result = ex_.isWriteable();
            Line(head).Int("result", result).Int("ms", watch.Ms());
        } else if (name == L"initfw") {
            const int result =
                ex_.sendInitFWCommand(static_cast<int>(arg(0)), static_cast<int>(arg(1)));
            Line(head).Int("result", result).Int("ms", watch.Ms());
        } else if (base == L"initwrite") {
            const QUORVEL_UINT32 value = static_cast<QUORVEL_UINT32>(arg(0));
            transferEnd(
                ex_.initWriteFirmware(&value, static_cast<QUORVEL_UINT32>(arg(1)), countArg));
        } else if (base == L"update") {
            transferEnd(ex_.updateFirmware(countArg));
        } else if (base == L"write") {
            std::vector<uint8_t> data(static_cast<size_t>(arg(0)));
            for (size_t i = 0; i < data.size(); ++i) {
                data[i] = qvwine::PatternByte(static_cast<uint32_t>(arg(1)), i);
            }
            watch = Stopwatch();
            transferEnd(ex_.writeFirmware(static_cast<QUORVEL_UINT32>(data.size()), data.data(),
                                          countArg));
        } else if (base == L"read") {
            transferEnd(ex_.readFirmware(countArg));
        } else if (name == L"export") {
            const int result = ex_.exportFile();
            Line(head).Int("result", result).Int("ms", watch.Ms());
        } else if (name == L"lasterror") {
            LastError(head);
        } else if (name == L"keep") {
            Keep(head);
        } else if (name == L"kept") {
            CheckKept(head);
        } else if (name == L"await") {
            Line(head).Int("result", Await(rest)).Int("ms", watch.Ms());
        } else if (name == L"sleep") {
            Sleep(static_cast<DWORD>(arg(0)));
            Line(head).Int("ms", watch.Ms());
        } else if (name == L"plug") {
            Line(head).Int("result", Plug(rest));
        } else if (name == L"enum") {
            Enumerate(head);
        } else if (name == L"hold") {
            Hold(head, static_cast<size_t>(arg(0)));
        } else if (name == L"release") {
            Line(head).Int("result", held_ != INVALID_HANDLE_VALUE && CloseHandle(held_));
            held_ = INVALID_HANDLE_VALUE;
        } else if (name == L"free") {
            // As a host that loads the library afresh after a re-plug. The
            // module is gone once FreeLibrary returns: the exports need a "load".
            const BOOL freed = FreeLibrary(module_);
            Line(head).Int("result", freed).Int("unloaded", !GetModuleHandleW(path_.c_str()));
        } else if (name == L"load") {
            module_ = LoadLibraryW(path_.c_str());
            const bool resolved = module_ && Resolve(module_, byOrdinal_, ex_);
            Line(head).Int("result", module_ != nullptr).Int("resolved", resolved);
        } else if (name == L"guard") {
            const volatile UINT_PTR* guard = StackGuard(rest);
            Line line(head);
            line.Int("found", guard != nullptr);
            if (guard) {
                line.Hex("value", *guard);
            }
        } else if (name == L"smash") {
            Smash(head, rest);
        } else if (name == L"child") {
            Child(head, rest);
        } else if (name == L"exports") {
            ExportTable(head);
        } else if (name == L"imports") {
            ImportTable(head);
        } else if (name == L"resource") {
            Resource(head);
        } else if (name == L"versioninfo") {
            VersionInfo(head);
        } else if (name == L"flash" || name == L"flashbadcrc") {
            Flash(head, rest, name == L"flashbadcrc");
        } else {
            Line(head).Str("error", "unknown step");
        }
    }

private:
    static bool EndsWith(const std::wstring& text, const std::wstring& tail)
    {
        // The text has to be longer than the tail, so a bare "-nocount" is not taken for a
        // transfer with an empty name.
        return text.size() > tail.size() &&
               text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }

    static std::vector<long long> Numbers(const std::wstring& text)
    {
        std::vector<long long> out;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find(L':', at);
            // Base 0 accepts decimal and 0x notation: "0x10:7" gives 16 and 7. Text that is no
            // number gives 0, which does no harm for steps that use the rest as text. When no
            // colon follows, the oversized length is cut to the end of the text.
            out.push_back(std::wcstoll(text.substr(at, end - at).c_str(), nullptr, 0));
            if (end == std::wstring::npos) {
                break;
            }
            at = end + 1;
        }
        return out;
    }

    std::string Item(const char* kind) const
    {
        return "item " + std::to_string(index_) + " " + kind;
    }

    // The message, and the system's own text for the code the message names,
    // fetched the way the library fetches it, for the simulator to compare.
    void LastError(const std::string& head)
    {
        const QUORVEL_WCHAR* first = ex_.getLastErrorMessage();
        // Asking twice shows whether two calls in a row hand out the same pointer.
        const QUORVEL_WCHAR* second = ex_.getLastErrorMessage();
        Line line(head);
        line.Int("stable", first == second);
        if (!first) {
            line.Raw("msg", "null");
            return;
        }
        const std::wstring text(reinterpret_cast<const wchar_t*>(first));
        line.Str("msg", Utf8(text.c_str())).Hex("ptr", reinterpret_cast<uintptr_t>(first));
        const std::wstring marker = L" failed with error ";
        const size_t at = text.find(marker);
        if (at == std::wstring::npos) {
            return;
        }
        // The digits right after the marker are the code, and parsing stops at the first other
        // character: " failed with error 5: ..." gives 5.
        const DWORD code = std::wcstoul(text.c_str() + at + marker.size(), nullptr, 10);
        LPWSTR system = nullptr;
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                           FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                       reinterpret_cast<LPWSTR>(&system), 0, nullptr);
        // For a code without a system text the pointer is still null, which Utf8 turns into an
        // empty string.
        line.Int("code", code).Str("fm", Utf8(system));
        LocalFree(system);
    }

    void Keep(const std::string& head)
    {
        const QUORVEL_WCHAR* message = ex_.getLastErrorMessage();
        if (message) {
            // Stores the library's own pointer next to a copy of the text, which is what lets
            // CheckKept notice a buffer that was overwritten later. A null message is not stored,
            // so the number printed does not grow.
            kept_.push_back({message, std::wstring(reinterpret_cast<const wchar_t*>(message))});
        }
        Line(head).Int("kept", static_cast<long long>(kept_.size()));
    }

    // Every message handed out earlier still reads as it did then.
    void CheckKept(const std::string& head)
    {
        int intact = 0;
        int distinct = 0;
        for (size_t i = 0; i < kept_.size(); ++i) {
            // Reads through the old pointer again and compares with the copy made at the time.
            intact += kept_[i].text == reinterpret_cast<const wchar_t*>(kept_[i].pointer);
            bool seen = false;
            for (size_t j = 0; j < i; ++j) {
                seen = seen || kept_[j].pointer == kept_[i].pointer;
            }
            // Counts a pointer at its first appearance: the pointers A, B, A give 2.
            distinct += !seen;
        }
        Line(head)
            .Int("kept", static_cast<long long>(kept_.size()))
            .Int("intact", intact)
            .Int("distinct", distinct);
    }

    static int Await(const std::wstring& file)
    {
        // Polls up to 4000 times with 5 ms between, so it gives up after about 20 seconds or
        // somewhat later. It waits for the file to exist, not for its content to be complete.
        for (int waited = 0; waited < 20000; waited += 5) {
            if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
                return 1;
            }
            Sleep(5);
        }
        return 0;
    }

    // The interfaces' paths, in the Setup API's order; an empty path for one
    // whose detail could not be read.
    static std::vector<std::wstring> InterfacePaths()
    {
        std::vector<std::wstring> paths;
        const HDEVINFO list = SetupDiGetClassDevsW(&kBulkInterfaceClass, nullptr, nullptr,
                                                   DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        // A failed query looks the same to the callers as a list without interfaces.
        if (list == INVALID_HANDLE_VALUE) {
            return paths;
        }
        SP_DEVICE_INTERFACE_DATA data;
        data.cbSize = sizeof data;
        // The number of paths found so far is the index of the next interface, so a turn of the
        // loop has to add exactly one path.
        while (SetupDiEnumDeviceInterfaces(list, nullptr, &kBulkInterfaceClass,
                                           static_cast<DWORD>(paths.size()), &data)) {
            DWORD required = 0;
            // Called without a buffer just to learn the size; its failure is expected and not
            // checked.
            SetupDiGetDeviceInterfaceDetailW(list, &data, nullptr, 0, &required, nullptr);
            std::vector<BYTE> block(required + sizeof(WCHAR));
            auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block.data());
            // The API wants the size of the fixed structure here, not that of the whole block, and
            // rejects the call otherwise.
            detail->cbSize = sizeof *detail;
            // Added before the detail is read: if a failed read added nothing, the loop would ask
            // for the same interface for ever.
            paths.emplace_back();
            if (SetupDiGetDeviceInterfaceDetailW(list, &data, detail, required, nullptr, nullptr)) {
                paths.back() = detail->DevicePath;
            }
            data.cbSize = sizeof data;
        }
        SetupDiDestroyDeviceInfoList(list);
        return paths;
    }

    // The host's own view of the interfaces.
    void Enumerate(const std::string& head)
    {
        const std::vector<std::wstring> paths = InterfacePaths();
        for (size_t i = 0; i < paths.size(); ++i) {
            // The index printed is the one that "hold" takes, as both steps use the order of
            // InterfacePaths.
            Line(Item("interface"))
                .Int("index", static_cast<long long>(i))
                .Str("path", Utf8(paths[i].c_str()));
        }
        Line(head).Int("count", static_cast<long long>(paths.size()));
    }

    // As another program that holds the mouse: the out pipe of the index-th
    // interface opened without sharing, until "release".
    void Hold(const std::string& head, size_t index)
    {
        const std::vector<std::wstring> paths = InterfacePaths();
        Line line(head);
        if (index >= paths.size()) {
            line.Int("result", 0).Str("error", "no such interface");
            return;
        }
        const std::wstring pipe = paths[index] + L"\\PIPE_0x01";
        // Share mode 0 makes further opens of this pipe fail until the handle is closed. There is
        // room for one handle, so a "release" belongs between two "hold" steps.
        held_ = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
        line.Int("result", held_ != INVALID_HANDLE_VALUE);
        if (held_ == INVALID_HANDLE_VALUE) {
            line.Int("lasterror", GetLastError());
        }
    }

    // The library's stack guard, at the offset from its base that the file
    // names (hex), as the simulator read it from the debug symbols.
    volatile UINT_PTR* StackGuard(const std::wstring& file) const
    {
        std::vector<uint8_t> text;
        if (!ReadWholeFile(file, text) || text.empty()) {
            return nullptr;
        }
        const std::string hex(text.begin(), text.end());
        const DWORD offset = std::strtoul(hex.c_str(), nullptr, 16);
        BYTE* const base = reinterpret_cast<BYTE*>(module_);
        return offset ? reinterpret_cast<volatile UINT_PTR*>(base + offset) : nullptr;
    }

    // What a buffer overrun in one of the library's frames does to its copy
    // of the stack guard, done from another thread while this one is inside
    // GetFirmwareVersion (the device answers late): every word of this
    // thread's stack below this frame that holds the guard's value is
    // changed, again and again until the export returns. It must not return.
    struct SmashJob {
        UINT_PTR guard;
        const volatile UINT_PTR* top;
        volatile LONG done;
        volatile LONG smashed;
    };
    static SmashJob smashJob_;  // not on the stack it changes

    static DWORD WINAPI SmashLoop(LPVOID)
    {
        SmashJob& job = smashJob_;
        while (!job.done) {
            // The committed part of the stack, as far down as it has grown.
            MEMORY_BASIC_INFORMATION stack = {};
            VirtualQuery(const_cast<const UINT_PTR*>(job.top), &stack, sizeof stack);
            for (auto* word = static_cast<volatile UINT_PTR*>(stack.BaseAddress); word < job.top;
                 ++word) {
                if (*word == job.guard) {
                    *word = ~job.guard;
                    InterlockedIncrement(&job.smashed);
                }
            }
            Sleep(1);
        }
        return 0;
    }

    void Smash(const std::string& head, const std::wstring& file)
    {
        const volatile UINT_PTR* guard = StackGuard(file);
        if (!guard) {
            Line(head).Str("error", "no stack guard");
            return;
        }
        volatile UINT_PTR top = 0;  // the export's frames lie below this one
        smashJob_ = {*guard, &top, 0, 0};
        Line(Item("smashing")).Hex("guard", smashJob_.guard);
        const HANDLE thread = CreateThread(nullptr, 0, SmashLoop, nullptr, 0, nullptr);
        const double version = ex_.getFirmwareVersion();
        smashJob_.done = 1;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        Line(head).Real("result", version).Int("smashed", smashJob_.smashed);
    }

    // Runs this program again with the library and the steps given ("|"
    // between them), its output in child-output.txt, and reports the child's
    // exit code as Windows gives it, with each line the child printed.
    void Child(const std::string& head, const std::wstring& steps)
    {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(self) + L"\" \"" + path_ + L"\"";
        for (size_t at = 0; at <= steps.size();) {
            const size_t end = std::min(steps.find(L'|', at), steps.size());
            command += L" \"" + steps.substr(at, end - at) + L"\"";
            at = end + 1;
        }
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        const HANDLE output = CreateFileW(L"child-output.txt", GENERIC_WRITE, FILE_SHARE_READ,
                                          &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW start = {};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdOutput = output;
        start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION child = {};
        const BOOL started = output != INVALID_HANDLE_VALUE &&
                             CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, nullptr, &start, &child);
        if (output != INVALID_HANDLE_VALUE) {
            CloseHandle(output);
        }
        if (!started) {
            Line(head).Int("started", 0).Int("lasterror", GetLastError());
            return;
        }
        const DWORD waited = WaitForSingleObject(child.hProcess, 30000);
        DWORD code = 0;
        GetExitCodeProcess(child.hProcess, &code);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        std::vector<uint8_t> printed;
        ReadWholeFile(L"child-output.txt", printed);
        const std::string text(printed.begin(), printed.end());
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            Line(Item("child")).Str("line", text.substr(at, end - at));
            at = end + 1;
        }
        Line(head)
            .Int("started", 1)
            .Int("ended", waited == WAIT_OBJECT_0)
            .Hex("exitcode", code);
    }

    // A module handle is the address at which the image is mapped, so the headers can be read in
    // place. The 32-bit layout is assumed: in a 64-bit image the data directories lie at other
    // offsets.
    const IMAGE_NT_HEADERS32* Headers() const
    {
        const auto* base = reinterpret_cast<const BYTE*>(module_);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    }

    // Relative virtual addresses count from the load address. In the mapped image an addition is
    // therefore enough, whereas the file on disk would need the section table.
    template <typename T>
    const T* At(DWORD rva) const
    {
        return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(module_) + rva);
    }

    // The loaded image's export directory, each name looked up again by name
    // and by ordinal.
    void ExportTable(const std::string& head)
    {
        const IMAGE_NT_HEADERS32* nt = Headers();
        const IMAGE_DATA_DIRECTORY& dir =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        if (dir.VirtualAddress == 0) {
            Line(head).Int("functions", 0);
            return;
        }
        const auto* table = At<IMAGE_EXPORT_DIRECTORY>(dir.VirtualAddress);
        const auto* names = At<DWORD>(table->AddressOfNames);
        const auto* ordinals = At<WORD>(table->AddressOfNameOrdinals);
        const auto* functions = At<DWORD>(table->AddressOfFunctions);
        for (DWORD i = 0; i < table->NumberOfNames; ++i) {
            const char* name = At<char>(names[i]);
            // Names and name ordinals run in parallel, and the stored value is an index into the
            // functions without the base. With base 1, a stored 0 is the published ordinal 1 and
            // the entry functions[0].
            const DWORD ordinal = ordinals[i] + table->Base;
            const FARPROC byName = GetProcAddress(module_, name);
            const FARPROC byOrdinal = GetProcAddress(module_, MAKEINTRESOURCEA(ordinal));
            // For a forwarded export the table entry points to a string and not to code, so it
            // differs from the address GetProcAddress returns.
            const FARPROC inTable = reinterpret_cast<FARPROC>(
                reinterpret_cast<uintptr_t>(At<BYTE>(functions[ordinals[i]])));
            Line(Item("export"))
                .Int("ordinal", ordinal)
                .Str("name", name)
                .Int("byname", byName != nullptr)
                .Int("sameasordinal", byName != nullptr && byName == byOrdinal)
                .Int("sameastable", byName == inTable);
        }
        Line(head)
            .Str("dll", At<char>(table->Name))
            .Int("base", table->Base)
            .Int("functions", table->NumberOfFunctions)
            .Int("names", table->NumberOfNames)
            .Hex("machine", nt->FileHeader.Machine);
    }

    void ImportTable(const std::string& head)
    {
        const IMAGE_NT_HEADERS32* nt = Headers();
        const IMAGE_DATA_DIRECTORY& dir =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        int count = 0;
        if (dir.VirtualAddress != 0) {
            // The descriptors carry no count; one with a zero Name ends the list.
            for (const auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(dir.VirtualAddress); d->Name != 0;
                 ++d) {
                Line(Item("import")).Str("dll", At<char>(d->Name));
                ++count;
            }
        }
        const IMAGE_DATA_DIRECTORY& delayed =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
        // Delay-loaded libraries are reported as present or absent, without item lines of their
        // own.
        Line(head).Int("count", count).Int("delayed", delayed.VirtualAddress != 0);
    }

    // The last parameter carries the address of the counter through the enumeration. Returning
    // TRUE asks for the next language.
    static BOOL CALLBACK CountLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR count)
    {
        ++*reinterpret_cast<int*>(count);
        return TRUE;
    }

    // The image resource, copied to resource.bin for the simulator to compare
    // with the file embedded at build time.
    void Resource(const std::string& head)
    {
        const HRSRC resource = FindResourceW(module_, MAKEINTRESOURCEW(104), L"S19");
        Line line(head);
        line.Int("found", resource != nullptr);
        if (!resource) {
            return;
        }
        const DWORD size = SizeofResource(module_, resource);
        // The pointer leads into the loaded module itself, so it is valid while the library is
        // loaded and there is nothing to free.
        const void* bytes = LockResource(LoadResource(module_, resource));
        int languages = 0;
        // The lookup above settles on a single language; counting them shows whether the resource
        // exists in further ones.
        EnumResourceLanguagesW(module_, L"S19", MAKEINTRESOURCEW(104), CountLanguage,
                               reinterpret_cast<LONG_PTR>(&languages));
        // The copy goes to the current directory and replaces an older one. If the bytes could not
        // be locked, saved is 0 and no file is written.
        line.Int("size", size)
            .Int("languages", languages)
            .Int("saved", bytes && WriteWholeFile(L"resource.bin", bytes, size));
    }

    void VersionInfo(const std::string& head)
    {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(module_, path, MAX_PATH);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
        std::vector<BYTE> block(size);
        // Declared before the string items are printed, so the end line follows them when the
        // method returns.
        Line line(head);
        if (size == 0 || !GetFileVersionInfoW(path, 0, size, block.data())) {
            line.Int("found", 0);
            return;
        }
        line.Int("found", 1);
        void* value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(block.data(), L"\\", &value, &length) &&
            length >= sizeof(VS_FIXEDFILEINFO)) {
            const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
            auto dotted = [](DWORD high, DWORD low) {
                char text[64];
                std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(high), LOWORD(high),
                              HIWORD(low), LOWORD(low));
                return std::string(text);
            };
            line.Raw("fileversion", dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS))
                .Raw("productversion",
                     dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS))
                .Hex("signature", fixed->dwSignature)
                .Int("filetype", fixed->dwFileType)
                .Hex("fileos", fixed->dwFileOS);
        }
        // The value is a list of pairs of words, the language and the code page. At least 4 bytes
        // are needed for one pair, and the first is the one reported.
        if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) &&
            length >= 4) {
            const auto* pair = static_cast<const WORD*>(value);
            line.Hex("language", pair[0]).Int("codepage", pair[1]);
        }
        static const wchar_t* const kFields[] = {L"CompanyName",      L"FileDescription",
                                                 L"FileVersion",      L"InternalName",
                                                 L"OriginalFilename", L"ProductName",
                                                 L"ProductVersion"};
        for (const wchar_t* field : kFields) {
            // The table of strings is addressed by a fixed key, not by the pair read above.
            // Strings stored under another key give no item lines, and a missing field is left out
            // without an error.
            const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + field;
            if (VerQueryValueW(block.data(), query.c_str(), &value, &length)) {
                Line(Item("string"))
                    .Str("name", Utf8(field))
                    .Str("value", Utf8(static_cast<const wchar_t*>(value)));
            }
        }
    }

    // The whole update through the exports, as docs/update-procedure.md lays
    // it out; the caller has connected (step 1). With badCrc the announced
    // CRC-32 is off by one bit, which the device must notice at the update.
    void Flash(const std::string& head, const std::wstring& path, bool badCrc)
    {
        constexpr QUORVEL_UINT32 kUnit = 3072;
        std::vector<uint8_t> image;
        Line line(head);
        if (!ReadWholeFile(path, image) || image.empty()) {
            line.Int("image", 0);
            return;
        }
        const std::string imageVersion = ImageVersion(image);
        line.Int("image", static_cast<long long>(image.size())).Str("imageversion", imageVersion);

        // From here on a failure skips the calls that follow but not their output: the remaining
        // keys are still printed, with 0 as result and kUnwritten as count. The first key that
        // deviates shows where the sequence broke off.
        bool ok = true;
        const double before = ex_.getFirmwareVersion();
        line.Real("before", before);
        ok = ok && before > 0.0;
        const int writeable = ok ? ex_.isWriteable() : 0;
        line.Int("writeable", writeable);
        ok = ok && writeable != 0;
        const QUORVEL_UINT32 size = static_cast<QUORVEL_UINT32>(image.size());
        const uint32_t crc = Crc32(image) ^ (badCrc ? 1u : 0u);
        // The parameters are ints, so a CRC from 0x80000000 up is passed as a negative number with
        // the same 32 bits.
        const int init = ok ? ex_.sendInitFWCommand(static_cast<int>(size), static_cast<int>(crc))
                            : 0;
        line.Int("init", init);
        ok = ok && init == 1;
        QUORVEL_UINT32 count = kUnwritten;
        const int initWrite = ok ? ex_.initWriteFirmware(&size, kUnit, &count) : 0;
        line.Int("initwrite", initWrite).Int("initwritecount", count);
        // Success alone is not enough. The count has to be 12, and a call that leaves it unwritten
        // fails this test as well.
        ok = ok && initWrite && count == 12;

        int chunks = 0;
        int fullWrites = 0;
        int fullAcks = 0;
        for (QUORVEL_UINT32 at = 0; ok && at < size; at += kUnit) {
            // The last chunk carries what is left. An image of 7000 bytes goes out as 3072, 3072
            // and 856 bytes, at the offsets 0, 3072 and 6144.
            const QUORVEL_UINT32 n = size - at < kUnit ? size - at : kUnit;
            QUORVEL_UINT32 written = kUnwritten;
            QUORVEL_UINT32 read = kUnwritten;
            ++chunks;
            const bool wrote = ex_.writeFirmware(n, image.data() + at, &written) && written == n;
            fullWrites += wrote;
            // The answer is read only after a complete write, and the next chunk waits for that
            // answer. If an answer is missing, fullwrites ends one above fullacks.
            const bool acked = wrote && ex_.readFirmware(&read) && read == 12;
            fullAcks += acked;
            ok = wrote && acked;
        }
        line.Int("chunks", chunks).Int("fullwrites", fullWrites).Int("fullacks", fullAcks);

        // Reset, because the count of initWriteFirmware is still in it and would pass for one
        // written by the update.
        count = kUnwritten;
        const int update = ok ? ex_.updateFirmware(&count) : 0;
        line.Int("update", update).Int("updatecount", count);
        ok = ok && update && count == 12;
        QUORVEL_UINT32 read = kUnwritten;
        const int updateAck = ok ? ex_.readFirmware(&read) : 0;
        line.Int("updateack", updateAck).Int("updateackcount", read);
        ok = ok && updateAck && read == 12;
        const double after = ok ? ex_.getFirmwareVersion() : 0.0;
        line.Real("after", after);
        // Compares numbers, not text, so "1.20" in the image equals a reported 1.2. An image
        // without a version in its header cannot end with ok=1.
        ok = ok && !imageVersion.empty() && after == std::strtod(imageVersion.c_str(), nullptr);
        line.Int("ok", ok);
    }

    // The pointer belongs to the library; the text is the host's own copy from the time of the
    // call.
    struct Kept {
        const QUORVEL_WCHAR* pointer;
        std::wstring text;
    };

    std::wstring path_;
    bool byOrdinal_;
    HMODULE module_;
    Exports ex_;
    int index_ = 0;
    std::vector<Kept> kept_;
    // INVALID_HANDLE_VALUE means that no pipe is held, which is also what a failed open leaves
    // here.
    HANDLE held_ = INVALID_HANDLE_VALUE;
};

Host::SmashJob Host::smashJob_;

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);  // text mode would add a \r to every line
    int first = 1;
    bool byOrdinal = false;
    std::wstring plug;
    while (argc > first + 1 && argv[first][0] == L'-' && argv[first][1] == L'-') {
        const std::wstring option = argv[first++];
        if (option == L"--by-ordinal") {
            byOrdinal = true;
        } else if (option == L"--plug") {
            plug = argv[first++];
        } else {
            std::fputs("qv_wine_host: unknown option\n", stderr);
            return 2;
        }
    }
    if (argc <= first) {
        std::fputs("usage: qv_wine_host.exe [--by-ordinal] [--plug KEY=0|1;...] DLL STEP...\n",
                   stderr);
        return 2;
    }
    // The devices' presence is set before the library is loaded: nothing of
    // it may depend on a state the previous scenario left.
    if (!plug.empty() && !Plug(plug)) {
        Line("load").Int("ok", 0).Str("error", "cannot set the Linked flags");
        return 5;
    }
    const HMODULE module = LoadLibraryW(argv[first]);
    if (!module) {
        Line("load").Int("ok", 0).Int("error", GetLastError());
        return 3;
    }
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    Exports ex;
    const bool resolved = Resolve(module, byOrdinal, ex);
    Line("load").Int("ok", 1).Str("module", Utf8(path)).Int("resolved", resolved);
    if (!resolved) {
        return 4;
    }
    Host host(argv[first], byOrdinal, module, ex);
    for (int i = first + 1; i < argc; ++i) {
        host.Run(i - first, argv[i]);
    }
    Line("done");
    return 0;
}
