using System;

static class Updater
{
    // One update; null on success, else the reason. `image` holds the image
    // file's bytes, `crc32` their CRC-32, `imageVersion` the version its
    // header names.
    public static string Flash(byte[] image, uint crc32, double imageVersion)
    {
        IntPtr before = Quorvel.GetLastErrorMessage();
        if (Quorvel.GetTheDevice() != 1)
        {
            string why = Quorvel.MessageSince(before);
            if (why == Quorvel.RebootNotice)
                return "Restart Windows, then run this again.";
            return "No mouse in update mode" + (why != null ? ": " + why : ".");
        }
        before = Quorvel.GetLastErrorMessage();
        if (Quorvel.GetFirmwareVersion() <= 0.0)
            return Quorvel.MessageSince(before) ?? "The mouse did not report its firmware version.";
        if (Quorvel.IsWriteable() == 0)
            return "The mouse does not take firmware writes.";

        uint size = (uint)image.Length, written, read;
        if (Quorvel.SendInitFWCommand((int)size, unchecked((int)crc32)) != 1)
            return "The mouse refused the update.";
        before = Quorvel.GetLastErrorMessage();
        if (Quorvel.InitWriteFirmware(ref size, 3072, out written) == 0)
            return Quorvel.MessageSince(before) ?? "The write initialisation failed.";

        var chunk = new byte[3072];
        for (int at = 0; at < image.Length; at += 3072)
        {
            int n = Math.Min(3072, image.Length - at);
            if (n != chunk.Length)
                chunk = new byte[n];  // the last chunk: an array of its own length
            Buffer.BlockCopy(image, at, chunk, 0, n);
            before = Quorvel.GetLastErrorMessage();
            if (Quorvel.WriteFirmware((uint)n, chunk, out written) == 0 || written != n ||
                Quorvel.ReadFirmware(out read) == 0 || read != 12)
                return Quorvel.MessageSince(before) ?? "A chunk was not taken.";
        }
        before = Quorvel.GetLastErrorMessage();
        if (Quorvel.UpdateFirmware(out written) == 0 || Quorvel.ReadFirmware(out read) == 0 || read != 12)
            return Quorvel.MessageSince(before) ?? "The update was not acknowledged.";
        // Only the version read back proves the commit.
        return Quorvel.GetFirmwareVersion() == imageVersion ? null : "The mouse kept its old firmware.";
    }
}
