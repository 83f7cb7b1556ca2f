using System;
using System.Globalization;
using System.IO;
using System.Text;
using Quorvel.Native;

// Writes the library's own image to the mouse and says how it went: exit
// status 0 when the mouse reports the image's version afterwards.
static class Program
{
    static int Main()
    {
        if (Device.ExportFile() != 1)
        {
            Console.Error.WriteLine("flash: ExportFile failed");
            return 1;
        }
        byte[] image = File.ReadAllBytes("temp.bin");
        double version = HeaderVersion(image);
        string why = Flasher.Flash(image, Crc32(image), version);
        if (why != null)
        {
            Console.WriteLine("flash: " + why);
            return 1;
        }
        Console.WriteLine("flash: firmware version {0} written",
                          version.ToString("0.00", CultureInfo.InvariantCulture));
        return 0;
    }

    // The version "QVFW <version>" that the S0 record names.
    static double HeaderVersion(byte[] image)
    {
        string s0 = Encoding.ASCII.GetString(image).Split('\n')[0].TrimEnd('\r');
        var text = new StringBuilder();
        // "S0", the count, a 16-bit address, the data, the checksum.
        for (int at = 8; at + 2 < s0.Length; at += 2)
            text.Append((char)Convert.ToByte(s0.Substring(at, 2), 16));
        string header = text.ToString();
        if (!header.StartsWith("QVFW "))
            throw new InvalidDataException("the image's header names no version: " + header);
        return double.Parse(header.Substring(5), CultureInfo.InvariantCulture);
    }

    // Reflected polynomial 0xEDB88320, initial value and final XOR 0xFFFFFFFF.
    static uint Crc32(byte[] data)
    {
        uint crc = 0xFFFFFFFF;
        foreach (byte b in data)
        {
            crc ^= b;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320 & (uint)-(int)(crc & 1));
        }
        return ~crc;
    }
}
