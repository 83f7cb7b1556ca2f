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
// Fills every pointer, or says which could not be found.
bool LoadQuorvelApi(QuorvelApi* api, std::string* error);
// The version of the library this process runs with: Quorvel.dll's version
// information on Windows, the version note of the libquorvel.so the loader
// took on Linux; empty when it cannot be read.
std::string LibraryVersion();
