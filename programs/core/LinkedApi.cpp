// Linux: the exports of libquorvel.so, linked in.
#include "programs/core/QuorvelApi.h"

void KeepDllSearchInSystemFolder() {}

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

// libquorvel.so is built from the same tree as the tool, at its version.
std::string LibraryVersion()
{
    return QUORVEL_PROJECT_VERSION;
}
