using System;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using Quorvel.Native;

namespace Quorvel
{
    // The identifiers of include/quorvel-update.h, with their stable numbers;
    // Identifiers.Key gives each one's stable name ("write-chunk").
    public enum UpdateError
    {
        None, BadArguments, ImageRefused, SameVersion, OlderVersion, NoMouse, SeveralMice, ConnectFailed, Timeout,
        TransferFailed, Refused, VersionMismatch, Unverified, Interrupted, IoError, Exists, LibraryMissing
    }
    public enum UpdateEnd { Updated, Unverified, DryRun, SameVersion, OlderVersion, Failed, Stopped, NotRun }
    public enum UpdateStep
    {
        Connect, ReadVersion, QueryWriteable, Initialise, InitWrite, WriteChunk, ReadChunkAck, Update, ReadUpdateAck,
        ReadNewVersion, CheckNewVersion
    }
    public enum UpdateProblem
    {
        None, Interrupted, CountFailed, NoMouse, SeveralMice, PipesNotOpened, NoVersion, NotWriteable,
        WriteQueryFailed, InitialisationFailed, InitialisationRefused, WriteInitFailed, ChunkShort, ChunkFailed,
        AckShort, AckEmpty, AckUnread, UpdateCommandFailed, VersionMismatch
    }
    public enum TransferReason
    {
        None, WaitTimedOut, DriverTimedOut, Disconnected, Damaged, DeviceFailure, Cancelled, NoPipes, AccessDenied,
        Unknown
    }
    public enum MouseState { Untouched, Unanswered, TakingData, NotCommitted, MayHaveCommitted, KeptItsFirmware }
    public enum Advice
    {
        None, RunAgain, CheckMouse, Replug, PlugInAgain, ReplugAndReadVersion, UnplugOtherMice, CheckImage,
        AllowReinstall, AllowOlder, OtherImage
    }

    public static class Identifiers
    {
        // QvUpdateKind, by enum.
        static int KindOf(Type type)
        {
            Type[] kinds = { typeof(UpdateError), typeof(UpdateEnd), typeof(UpdateStep), typeof(UpdateProblem),
                             typeof(TransferReason), typeof(MouseState), typeof(Advice) };
            return Array.IndexOf(kinds, type);
        }

        // The library's name of an identifier; null for a number it does not know.
        public static string Key(Enum value)
        {
            return Key(value.GetType(), Convert.ToInt32(value));
        }

        public static string Key(Type kind, int value)
        {
            IntPtr name = UpdateLibrary.QvUpdateName(KindOf(kind), value);
            return name == IntPtr.Zero ? null : Marshal.PtrToStringAnsi(name);
        }
    }

    public sealed class UpdateOutcome
    {
        internal UpdateOutcome(QvUpdateOutcome raw)
        {
            Error = (UpdateError)raw.error;
            End = (UpdateEnd)raw.end;
            Verified = raw.verified != 0;
            Step = raw.stepped != 0 ? (UpdateStep?)raw.step : null;
            StepNumber = raw.stepNumber;
            Chunk = (int)raw.chunk;
            Problem = (UpdateProblem)raw.problem;
            Reason = (TransferReason)raw.reason;
            MouseState = (MouseState)raw.mouseState;
            Advice = (Advice)raw.advice;
            Devices = raw.devices;
            OldVersion = raw.oldVersion;
            NewVersion = raw.newVersion;
            ReportedVersion = raw.reportedVersion;
            Chunks = (int)raw.chunks;
            BytesSent = (int)raw.bytesSent;
            ImageBytes = (int)raw.imageBytes;
            WaitedMs = (int)raw.waitedMs;
            Message = Text(raw.message);
            Detail = Text(raw.detail);
        }

        static string Text(byte[] buffer)
        {
            int length = Array.IndexOf(buffer, (byte)0);
            return Encoding.UTF8.GetString(buffer, 0, length < 0 ? buffer.Length : length);
        }

        public UpdateError Error { get; private set; }
        public UpdateEnd End { get; private set; }
        public bool Verified { get; private set; }
        public UpdateStep? Step { get; private set; }  // null unless a step failed or was stopped before
        public int StepNumber { get; private set; }
        public int Chunk { get; private set; }
        public UpdateProblem Problem { get; private set; }
        public TransferReason Reason { get; private set; }
        public MouseState MouseState { get; private set; }
        public Advice Advice { get; private set; }
        public int Devices { get; private set; }  // -1 until counted
        public double OldVersion { get; private set; }
        public double NewVersion { get; private set; }
        public double ReportedVersion { get; private set; }
        public int Chunks { get; private set; }
        public int BytesSent { get; private set; }
        public int ImageBytes { get; private set; }
        public int WaitedMs { get; private set; }
        public string Message { get; private set; }  // one English sentence for logs
        public string Detail { get; private set; }   // the library's message, or the image check's verdict
    }

    public struct UpdateProgress
    {
        public UpdateStep Step;
        public int Chunk, Chunks, BytesSent, TotalBytes;
    }

    public struct MouseInfo
    {
        public double Version;
        public int Devices;
        public bool Writeable;
    }

    // A call that did not succeed: the library's sentence as the message,
    // everything else in Outcome.
    public class QuorvelException : Exception
    {
        public QuorvelException(UpdateOutcome outcome) : base(outcome.Message) { Outcome = outcome; }
        public UpdateOutcome Outcome { get; private set; }
        public Advice Advice { get { return Outcome.Advice; } }
    }
    public class ImageException : QuorvelException
    {
        public ImageException(UpdateOutcome outcome) : base(outcome) { }
    }
    public class VersionRefusedException : QuorvelException
    {
        public VersionRefusedException(UpdateOutcome outcome) : base(outcome) { }
    }
    public class LibraryMissingException : QuorvelException
    {
        public LibraryMissingException(UpdateOutcome outcome) : base(outcome) { }
    }
    public class UpdateFailedException : QuorvelException
    {
        public UpdateFailedException(UpdateOutcome outcome) : base(outcome) { }
    }
    // Stopped by its CancellationToken, before Outcome.Step.
    public class UpdateStoppedException : OperationCanceledException
    {
        public UpdateStoppedException(UpdateOutcome outcome, CancellationToken token) : base(outcome.Message, token)
        {
            Outcome = outcome;
        }
        public UpdateOutcome Outcome { get; private set; }
        public Advice Advice { get { return Outcome.Advice; } }
    }

    public sealed class FirmwareImage : IDisposable
    {
        IntPtr handle;

        FirmwareImage(IntPtr handle) { this.handle = handle; }
        ~FirmwareImage() { Free(); }

        public void Dispose()
        {
            Free();
            GC.SuppressFinalize(this);
        }

        void Free()
        {
            if (handle != IntPtr.Zero)
                UpdateLibrary.QvUpdateFreeImage(handle);
            handle = IntPtr.Zero;
        }

        internal IntPtr Handle
        {
            get
            {
                if (handle == IntPtr.Zero)
                    throw new ObjectDisposedException("FirmwareImage");
                return handle;
            }
        }

        static byte[] Utf8(string text)
        {
            return Encoding.UTF8.GetBytes(text + "\0");
        }

        static FirmwareImage Checked(int error, IntPtr image, QvUpdateOutcome outcome)
        {
            Updater.ThrowUnless(error, outcome, CancellationToken.None);
            return new FirmwareImage(image);
        }

        public static FirmwareImage Load(string path)
        {
            IntPtr image;
            QvUpdateOutcome outcome;
            int error = UpdateLibrary.QvUpdateLoadImageFile(Utf8(path), out image, out outcome);
            return Checked(error, image, outcome);
        }

        // The image that Quorvel.dll carries.
        public static FirmwareImage Embedded()
        {
            IntPtr image;
            QvUpdateOutcome outcome;
            int error = UpdateLibrary.QvUpdateLoadEmbeddedImage(out image, out outcome);
            return Checked(error, image, outcome);
        }

        public static FirmwareImage Check(string name, byte[] bytes)
        {
            IntPtr image;
            QvUpdateOutcome outcome;
            int error = UpdateLibrary.QvUpdateCheckImage(Utf8(name), bytes, (uint)bytes.Length, out image, out outcome);
            return Checked(error, image, outcome);
        }

        public string Version { get { return Marshal.PtrToStringAnsi(UpdateLibrary.QvUpdateImageVersion(Handle)); } }
        public double VersionNumber { get { return UpdateLibrary.QvUpdateImageVersionNumber(Handle); } }
        public int Size { get { return (int)UpdateLibrary.QvUpdateImageBytes(Handle); } }
        public int Chunks { get { return (int)UpdateLibrary.QvUpdateImageChunks(Handle); } }
        public uint Crc { get { return UpdateLibrary.QvUpdateImageCrc(Handle); } }
    }

    public sealed class UpdateOptions
    {
        public bool Blocking, AllowReinstall, AllowOlder, DryRun;
    }

    public static class Updater
    {
        internal static void ThrowUnless(int error, QvUpdateOutcome raw, CancellationToken token)
        {
            if (error == (int)UpdateError.None)
                return;
            UpdateOutcome outcome = new UpdateOutcome(raw);
            switch ((UpdateError)error)
            {
            case UpdateError.ImageRefused:
            case UpdateError.IoError: throw new ImageException(outcome);
            case UpdateError.SameVersion:
            case UpdateError.OlderVersion: throw new VersionRefusedException(outcome);
            case UpdateError.LibraryMissing: throw new LibraryMissingException(outcome);
            case UpdateError.Interrupted: throw new UpdateStoppedException(outcome, token);
            case UpdateError.BadArguments: throw new QuorvelException(outcome);
            default: throw new UpdateFailedException(outcome);
            }
        }

        // The first mouse in update mode, as the console tool's info reads it.
        public static MouseInfo ReadMouse(bool blocking = false)
        {
            QvUpdateMouse mouse;
            QvUpdateOutcome outcome;
            ThrowUnless(UpdateLibrary.QvUpdateReadMouse(blocking ? 1 : 0, out mouse, out outcome), outcome,
                        CancellationToken.None);
            return new MouseInfo { Version = mouse.version, Devices = mouse.devices, Writeable = mouse.writeable != 0 };
        }

        // The whole update, on the calling thread. Returns the outcome of a
        // verified update (or of a dry run that passed); throws
        // UpdateStoppedException once the token is cancelled (before the next
        // step or chunk: once the update command is sent the update goes on
        // to its proof), and a QuorvelException for anything else. Progress
        // is reported through `progress` as each step begins and after each
        // acknowledged chunk; an exception it throws stops the update and is
        // thrown again.
        public static UpdateOutcome Run(FirmwareImage image, UpdateOptions options = null,
                                        IProgress<UpdateProgress> progress = null,
                                        CancellationToken cancellation = default(CancellationToken))
        {
            options = options ?? new UpdateOptions();
            Exception thrown = null;
            // Held in locals until the call returns: the library calls them meanwhile.
            QvUpdateProgressCallback onProgress = (ref QvUpdateProgress p, IntPtr context) =>
            {
                if (thrown != null || progress == null)
                    return;
                try
                {
                    progress.Report(new UpdateProgress { Step = (UpdateStep)p.step, Chunk = (int)p.chunk,
                                                         Chunks = (int)p.chunks, BytesSent = (int)p.bytesSent,
                                                         TotalBytes = (int)p.totalBytes });
                }
                catch (Exception e)
                {
                    // No exception may unwind through the library's frames.
                    thrown = e;
                }
            };
            QvUpdateStopCallback onStop = context => thrown != null || cancellation.IsCancellationRequested ? 1 : 0;
            QvUpdateOptions native = new QvUpdateOptions
            {
                blocking = options.Blocking ? 1 : 0, allowReinstall = options.AllowReinstall ? 1 : 0,
                allowOlder = options.AllowOlder ? 1 : 0, dryRun = options.DryRun ? 1 : 0, progress = onProgress,
                stop = onStop, context = IntPtr.Zero
            };
            QvUpdateOutcome outcome;
            int error = UpdateLibrary.QvUpdateRun(image.Handle, ref native, out outcome);
            GC.KeepAlive(onProgress);
            GC.KeepAlive(onStop);
            GC.KeepAlive(image);
            if (thrown != null)
                throw thrown;
            ThrowUnless(error, outcome, cancellation);
            return new UpdateOutcome(outcome);
        }

        public static string LibraryVersion
        {
            get { return Marshal.PtrToStringAnsi(UpdateLibrary.QvUpdateVersion()); }
        }
    }
}
