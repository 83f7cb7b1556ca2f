using System;
using System.Runtime.InteropServices;
using Quorvel.Native;

static class Flasher
{
    public const string RebootNotice = "Reboot required.";

    // The message recorded since `before` (GetLastErrorMessage() taken before
    // the call), without its CR LF; null when the call recorded none, since
    // the message left by an earlier failure is not this call's reason. Each
    // message is a text of its own, except the reboot notice: that one stays
    // true until Windows restarts, so it counts whenever it is the latest.
    static string MessageSince(IntPtr before)
    {
        IntPtr latest = Device.GetLastErrorMessage();
        if (latest == IntPtr.Zero)
            return null;
        string text = Marshal.PtrToStringUni(latest).TrimEnd('\r', '\n');
        return latest != before || text == RebootNotice ? text : null;
    }

    // One update; null on success, else the reason. `image` holds the image
    // file's bytes, `crc32` their CRC-32, `imageVersion` the version its
    // header names.
    public static string Flash(byte[] image, uint crc32, double imageVersion)
    {
        IntPtr before = Device.GetLastErrorMessage();
        if (Device.GetTheDevice() != 1)
        {
            string why = MessageSince(before);
            if (why == RebootNotice)
                return "Restart Windows, then run this again.";
            return "No mouse in update mode" + (why != null ? ": " + why : ".");
        }
        before = Device.GetLastErrorMessage();
        if (Device.GetFirmwareVersion() <= 0.0)
            return MessageSince(before) ?? "The mouse did not report its firmware version.";
        if (Device.IsWriteable() == 0)
            return "The mouse does not take firmware writes.";

        uint size = (uint)image.Length, written, read;
        if (Device.SendInitFWCommand((int)size, unchecked((int)crc32)) != 1)
            return "The mouse refused the update.";
        before = Device.GetLastErrorMessage();
        if (Device.InitWriteFirmware(ref size, 3072, out written) == 0)
            return MessageSince(before) ?? "The write initialisation failed.";

        var chunk = new byte[3072];
        for (int at = 0; at < image.Length; at += 3072)
        {
            int n = Math.Min(3072, image.Length - at);
            if (n != chunk.Length)
                chunk = new byte[n];  // the last chunk: an array of its own length
            Buffer.BlockCopy(image, at, chunk, 0, n);
            before = Device.GetLastErrorMessage();
            if (Device.WriteFirmware((uint)n, chunk, out written) == 0 || written != n ||
                Device.ReadFirmware(out read) == 0 || read != 12)
                return MessageSince(before) ?? "A chunk was not taken.";
        }
        before = Device.GetLastErrorMessage();
        if (Device.UpdateFirmware(out written) == 0 || Device.ReadFirmware(out read) == 0 || read != 12)
            return MessageSince(before) ?? "The update was not acknowledged.";
        // Only the version read back proves the commit.
        return Device.GetFirmwareVersion() == imageVersion ? null : "The mouse kept its old firmware.";
    }
}
