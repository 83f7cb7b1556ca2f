// What the writes of both builds share.
#include "programs/core/HostFiles.h"

FileWrite NameTakenMeanwhile(const std::string& path, bool replace)
{
    // Without `replace` it is told as it would have been before; with it, it
    // is not what was looked at, and is left alone.
    FileWrite taken = CheckWriteTarget(path, false);
    if (replace || taken.ok) {
        taken = FileWrite{};
        taken.error = "it appeared while the image was written, and was left as it is";
    }
    return taken;
}
