// The twelve exports as the updater reaches them: through pointers, filled
// from the DLL at run time on Windows and from libquorvel.so on Linux.
#pragma once

#include <string>

#include "include/quorvel.h"

struct QuorvelApi {
    decltype(&::ConnectToTheDevice) ConnectToTheDevice = nullptr;
    decltype(&::ExportFile) ExportFile = nullptr;
    decltype(&::GetFirmwareVersion) GetFirmwareVersion = nullptr;
    decltype(&::GetLastErrorMessage) GetLastErrorMessage = nullptr;
    decltype(&::GetTheDevice) GetTheDevice = nullptr;
    decltype(&::InitWriteFirmware) InitWriteFirmware = nullptr;
    decltype(&::IsWriteable) IsWriteable = nullptr;
    decltype(&::QueryNumberOfDevices) QueryNumberOfDevices = nullptr;
    decltype(&::ReadFirmware) ReadFirmware = nullptr;
    decltype(&::SendInitFWCommand) SendInitFWCommand = nullptr;
    decltype(&::UpdateFirmware) UpdateFirmware = nullptr;
    decltype(&::WriteFirmware) WriteFirmware = nullptr;
};

// First thing in main(), before any DLL is loaded at run time: on Windows
// the process looks for DLLs loaded by name in the system folder only (its
// own folder holds Quorvel.dll, which is loaded by its full path). Nothing
// to do on Linux.
void KeepDllSearchInSystemFolder();
// Why the library could not be taken into use; the front ends say it.
enum class LoadDefect {
    None,
    CannotLoad,  // the system refused `path`: `systemText` says why
    NoExport,    // the library lacks `missing`, the first function looked for that it has not
};

struct LibraryLoad {
    LoadDefect defect = LoadDefect::None;
    std::string path;
    std::string systemText;
    std::string missing;
};

// Fills every pointer, or says why it could not.
bool LoadQuorvelApi(QuorvelApi* api, LibraryLoad* load);
// The version of the library this process runs with: Quorvel.dll's version
// information on Windows, the version note of the libquorvel.so the loader
// took on Linux; empty when it cannot be read.
std::string LibraryVersion();
