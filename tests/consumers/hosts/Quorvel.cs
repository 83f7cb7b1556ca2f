using System;
using System.Runtime.InteropServices;

// The library is looked for in the application's folder only, so that no
// other Quorvel.dll on the search path is taken. The attribute applies to an
// assembly or a method, not to a class.
[assembly: DefaultDllImportSearchPaths(DllImportSearchPath.ApplicationDirectory)]

static class Quorvel
{
    // Windows appends ".dll" (the file system ignores case: Quorvel.dll);
    // Mono and .NET on Linux look for libquorvel.so.
    const string Dll = "quorvel";

    [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
    public static extern int ConnectToTheDevice(int mode);

    [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
    public static extern int ExportFile();

    [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
    public static extern double GetFirmwareVersion();

    // IntPtr, not string: the marshaller would free a returned string, and
    // this text belongs to the library.
    [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
    public static extern IntPtr GetLastErrorMessage();

    [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
    public static extern int GetTheDevice();

    [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
    public static extern int InitWriteFirmware(ref uint value, uint param, out uint bytesWritten);

    [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
    public static extern int IsWriteable();

    [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
    public static extern int QueryNumberOfDevices();

    [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
    public static extern int ReadFirmware(out uint bytesRead);

    [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
    public static extern int SendInitFWCommand(int first, int second);

    [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
    public static extern int UpdateFirmware(out uint bytesWritten);

    [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
    public static extern int WriteFirmware(uint length, byte[] data, out uint bytesWritten);

    public const string RebootNotice = "Reboot required.";

    // The message recorded since `before` (GetLastErrorMessage() taken before
    // the call), without its CR LF; null when the call recorded none, since
    // the message left by an earlier failure is not this call's reason. Each
    // message is a text of its own, except the reboot notice: that one stays
    // true until Windows restarts, so it counts whenever it is the latest.
    public static string MessageSince(IntPtr before)
    {
        IntPtr latest = GetLastErrorMessage();
        if (latest == IntPtr.Zero)
            return null;
        string text = Marshal.PtrToStringUni(latest).TrimEnd('\r', '\n');
        return latest != before || text == RebootNotice ? text : null;
    }
}
