// Linux: the exports of libquorvel.so, linked in.
#include <link.h>

#include <cstddef>
#include <cstring>

#include "programs/core/QuorvelApi.h"

namespace {

// The descriptor of the library's version note ("Quorvel", type 1) in one
// loaded object's PT_NOTE segments, when it has one.
bool FindVersionNote(const dl_phdr_info& object, std::string* version)
{
    constexpr char kName[] = "Quorvel";
    for (ElfW(Half) i = 0; i < object.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object.dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) {
            continue;
        }
        // Name and descriptor are each padded to the segment's alignment:
        // 4 for the notes of the toolchain's 4-byte sections, 8 for others.
        const size_t align = segment.p_align == 8 ? 8 : 4;
        const auto pad = [align](size_t size) { return (size + align - 1) / align * align; };
        const char* at = reinterpret_cast<const char*>(object.dlpi_addr + segment.p_vaddr);
        const char* end = at + segment.p_memsz;
        while (end - at >= static_cast<std::ptrdiff_t>(sizeof(ElfW(Nhdr)))) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            const char* name = at + sizeof note;
            const char* descriptor = name + pad(note.n_namesz);
            if (note.n_namesz > static_cast<size_t>(end - name) ||
                note.n_descsz > static_cast<size_t>(end - descriptor)) {
                break;
            }
            if (note.n_type == 1 && note.n_namesz == sizeof kName && std::memcmp(name, kName, sizeof kName) == 0) {
                *version = std::string(descriptor, strnlen(descriptor, note.n_descsz));
                return true;
            }
            at = descriptor + pad(note.n_descsz);
        }
    }
    return false;
}

}  // namespace

bool LoadQuorvelApi(QuorvelApi* api, std::string*)
{
    api->ConnectToTheDevice = &::ConnectToTheDevice;
    api->ExportFile = &::ExportFile;
    api->GetFirmwareVersion = &::GetFirmwareVersion;
    api->GetLastErrorMessage = &::GetLastErrorMessage;
    api->GetTheDevice = &::GetTheDevice;
    api->InitWriteFirmware = &::InitWriteFirmware;
    api->IsWriteable = &::IsWriteable;
    api->QueryNumberOfDevices = &::QueryNumberOfDevices;
    api->ReadFirmware = &::ReadFirmware;
    api->SendInitFWCommand = &::SendInitFWCommand;
    api->UpdateFirmware = &::UpdateFirmware;
    api->WriteFirmware = &::WriteFirmware;
    return true;
}

void KeepDllSearchInSystemFolder() {}

// The version note of the libquorvel.so the loader took, read from the
// process's own mapping of it: a package upgrade that replaced the file
// since does not change the answer, nor does the file's name. The one object
// with the note is that library (or, for the tests that link the library's
// objects, the test program). Empty for a library without the note.
std::string LibraryVersion()
{
    std::string version;
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* found) {
            return FindVersionNote(*object, static_cast<std::string*>(found)) ? 1 : 0;
        },
        &version);
    return version;
}
