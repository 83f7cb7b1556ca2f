// The defects the core finds in an image, its export and the library's load,
// in the English that scripts match and logs keep. A library of its own, so
// that whatever reports them in English says them the same way.
#pragma once

#include <string>

#include "programs/core/FirmwareImage.h"
#include "programs/core/Procedure.h"
#include "programs/core/QuorvelApi.h"

// Why an image was refused: "<name>:<line>: <what is wrong>", or "<name>: ..."
// for the whole file.
std::string ImageFaultText(const ImageFault& fault);
// Why Quorvel.dll could not be taken into use.
std::string LoadFaultText(const LibraryLoad& load);
// Why the embedded image could not be had.
std::string ExportFaultText(const ExportResult& exported);
