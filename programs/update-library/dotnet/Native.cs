using System;
using System.Runtime.InteropServices;

// The DLLs are looked for in the application's folder, never in the current
// folder or on PATH, where another Quorvel.dll may lie. Applied to the
// assembly, the paths hold for every platform invoke in it (a method takes
// the attribute too, a class does not: DefaultDllImportSearchPathsAttribute).
// The flags become LoadLibraryEx's LOAD_LIBRARY_SEARCH_*, which look for the
// DLL's own imports in the same folders only: System32 for the system DLLs
// that are not known DLLs (LoadLibraryEx, dwFlags).
[assembly: DefaultDllImportSearchPaths(DllImportSearchPath.ApplicationDirectory | DllImportSearchPath.System32)]

namespace Quorvel.Native
{
    // The twelve exports of Quorvel.dll (libquorvel.so.1 on Linux, through
    // the assembly's dllmap). Every one is cdecl: on x86 Windows the default
    // of P/Invoke, stdcall, would unbalance the stack at each call.
    public static class Device
    {
        const string Dll = "Quorvel";

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int ConnectToTheDevice(int mode);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int ExportFile();

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern double GetFirmwareVersion();

        // IntPtr, read with Marshal.PtrToStringUni: declared as string, the
        // marshaller would free the library's own text.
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

        // The latest message, or null; the library keeps it.
        public static string LastErrorMessage()
        {
            IntPtr text = GetLastErrorMessage();
            return text == IntPtr.Zero ? null : Marshal.PtrToStringUni(text);
        }
    }

    // include/quorvel-update.h, field for field.
    [StructLayout(LayoutKind.Sequential)]
    public struct QvUpdateOutcome
    {
        public double oldVersion, newVersion, reportedVersion;
        public int error, end, verified, stepped, step, stepNumber, problem, reason, mouseState, advice, devices,
            answer;
        public uint chunk, chunks, bytesSent, imageBytes, moved, asked, waitedMs;
        public int writing;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = UpdateLibrary.TextSize)]
        public byte[] message;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = UpdateLibrary.TextSize)]
        public byte[] detail;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct QvUpdateMouse
    {
        public double version;
        public int devices, writeable;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct QvUpdateProgress
    {
        public int step;
        public uint chunk, chunks, bytesSent, totalBytes;
    }

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void QvUpdateProgressCallback(ref QvUpdateProgress progress, IntPtr context);

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate int QvUpdateStopCallback(IntPtr context);

    [StructLayout(LayoutKind.Sequential)]
    public struct QvUpdateOptions
    {
        public int blocking, allowReinstall, allowOlder, dryRun;
        public QvUpdateProgressCallback progress;
        public QvUpdateStopCallback stop;
        public IntPtr context;
    }

    // QuorvelUpdate.dll (libquorvel-update.so.1 on Linux).
    public static class UpdateLibrary
    {
        const string Dll = "QuorvelUpdate";
        public const int TextSize = 512;

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int QvUpdateLoadImageFile(byte[] pathUtf8, out IntPtr image, out QvUpdateOutcome outcome);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int QvUpdateLoadEmbeddedImage(out IntPtr image, out QvUpdateOutcome outcome);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int QvUpdateCheckImage(byte[] nameUtf8, byte[] bytes, uint size, out IntPtr image,
                                                    out QvUpdateOutcome outcome);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern void QvUpdateFreeImage(IntPtr image);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr QvUpdateImageVersion(IntPtr image);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern double QvUpdateImageVersionNumber(IntPtr image);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern uint QvUpdateImageBytes(IntPtr image);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern uint QvUpdateImageChunks(IntPtr image);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern uint QvUpdateImageCrc(IntPtr image);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int QvUpdateReadMouse(int blocking, out QvUpdateMouse mouse, out QvUpdateOutcome outcome);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern int QvUpdateRun(IntPtr image, ref QvUpdateOptions options, out QvUpdateOutcome outcome);

        // The names are the library's: IntPtr, never freed.
        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr QvUpdateName(int kind, int value);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr QvUpdateVersion();
    }
}
