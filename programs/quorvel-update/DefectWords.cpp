#include "programs/quorvel-update/DefectWords.h"

std::string ImageFaultText(const ImageFault& fault)
{
    const std::string at = fault.name + ":" + std::to_string(fault.line) + ": ";
    switch (fault.defect) {
    case ImageDefect::None: break;
    case ImageDefect::Unreadable: return fault.name + ": cannot read the file: " + fault.systemText;
    case ImageDefect::TooLarge:
        return fault.bytes
                   ? fault.name + ": " + std::to_string(fault.bytes) + " bytes, more than the mouse takes (1 MiB)"
                   : fault.name + ": larger than 1 MiB (1048576 bytes), the most the mouse takes";
    case ImageDefect::NotAnImage:
    case ImageDefect::BadRecord:
    case ImageDefect::BadChecksum: return at + SRecordErrorText(fault.record);
    case ImageDefect::NoHeaderVersion: return at + "the header does not name a version as \"QVFW <version>\"";
    case ImageDefect::VersionNotNumber:
        return at + "the header's version \"" + fault.version +
               "\" is not a number above 0, which is all the mouse can report";
    }
    return {};
}

std::string LoadFaultText(const LibraryLoad& load)
{
    switch (load.defect) {
    case LoadDefect::None: break;
    case LoadDefect::CannotLoad: return "cannot load " + load.path + ": " + load.systemText;
    case LoadDefect::NoExport: return "Quorvel.dll has no export " + load.missing;
    }
    return {};
}

std::string ExportFaultText(const ExportResult& exported)
{
    const std::string& system = exported.systemText;
    switch (exported.defect) {
    case ExportDefect::None: break;
    case ExportDefect::TemporaryFolderUnusable:
        return "the temporary folder is not usable" + (exported.setting.empty() ? "" : " (" + exported.setting + ")") +
               ": " + system;
    case ExportDefect::CannotCreateFolder:
        return "cannot create a folder in the temporary folder " + exported.folder + ": " + system;
    case ExportDefect::CannotEnterFolder: return "cannot enter " + exported.folder + ": " + system;
    case ExportDefect::LibraryFailed: return "the library could not export its embedded image";
    case ExportDefect::CannotRead: return "cannot read the exported image: " + system;
    case ExportDefect::TooLarge: return "cannot read the exported image: larger than 16 MiB";
    }
    return {};
}
