// The C# assembly on the simulated mouse of the update library's process
// (QuorvelUpdate: libquorvel-update.so.1 by the assembly's dllmap), each test
// in a process of its own, as ctest runs them: the library keeps one
// connection per process. The fault, the bus and the clock come from the
// environment ctest gives each test.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Threading;
using NUnit.Framework;
using Quorvel;

namespace Quorvel.Tests
{
    // Reports on the calling thread: Progress<T> would post to a thread pool.
    sealed class Recorder : IProgress<UpdateProgress>
    {
        public readonly List<UpdateProgress> Seen = new List<UpdateProgress>();
        public Action<UpdateProgress> Then;
        public void Report(UpdateProgress value)
        {
            Seen.Add(value);
            if (Then != null)
                Then(value);
        }
    }

    [TestFixture]
    public class UpdateTests
    {
        static string ImageFile { get { return Environment.GetEnvironmentVariable("QUORVEL_TEST_IMAGE"); } }

        [Test]
        public void AWholeUpdateReportsEveryChunkAndReadsTheNewVersionBack()
        {
            using (FirmwareImage image = FirmwareImage.Load(ImageFile))
            {
                Recorder progress = new Recorder();
                UpdateOutcome done = Updater.Run(image, null, progress);
                Assert.IsTrue(done.Verified);
                Assert.AreEqual(UpdateEnd.Updated, done.End);
                Assert.AreEqual(1.05, done.OldVersion);
                Assert.AreEqual(image.VersionNumber, done.NewVersion);
                Assert.AreEqual(image.Size, done.BytesSent);
                Assert.AreEqual("firmware updated: version 1.05 -> " + image.Version, done.Message);
                int[] chunks = progress.Seen.Where(p => p.Step == UpdateStep.ReadChunkAck).Select(p => p.Chunk).ToArray();
                CollectionAssert.AreEqual(Enumerable.Range(1, image.Chunks).ToArray(), chunks);
                Assert.AreEqual(UpdateStep.Connect, progress.Seen.First().Step);
                Assert.AreEqual(image.VersionNumber, Updater.ReadMouse().Version);
            }
        }

        // QUORVEL_SIM_FAULT=vanish: the mouse is unplugged as it takes chunk 2.
        [Test]
        public void AMouseUnpluggedWhileWritingThrowsWithTheLibrarysMessageAndAdvice()
        {
            UpdateFailedException failure = Assert.Throws<UpdateFailedException>(
                () => Updater.Run(FirmwareImage.Embedded()));
            UpdateOutcome outcome = failure.Outcome;
            Assert.IsFalse(outcome.Verified);
            Assert.AreEqual(UpdateStep.WriteChunk, outcome.Step);
            Assert.AreEqual(2, outcome.Chunk);
            Assert.AreEqual(TransferReason.Disconnected, outcome.Reason);
            Assert.AreEqual(MouseState.TakingData, outcome.MouseState);
            Assert.AreEqual(Advice.PlugInAgain, failure.Advice);
            StringAssert.StartsWith("update failed at step 6, writing chunk 2 of ", failure.Message);
            StringAssert.StartsWith("WritePipe failed with error 1167", outcome.Detail);
        }

        [Test]
        public void ACancellationFromAnotherThreadStopsBeforeTheNextChunk()
        {
            using (FirmwareImage image = FirmwareImage.Load(ImageFile))
            using (CancellationTokenSource cancel = new CancellationTokenSource())
            using (ManualResetEventSlim second = new ManualResetEventSlim())
            {
                // Another thread cancels once chunk 2 is acknowledged; the
                // update waits there for it, so that the stop meets a known chunk.
                Thread canceller = new Thread(() => { second.Wait(); cancel.Cancel(); });
                canceller.Start();
                Recorder progress = new Recorder();
                progress.Then = p =>
                {
                    if (p.Step == UpdateStep.ReadChunkAck && p.Chunk == 2)
                    {
                        second.Set();
                        Assert.IsTrue(cancel.Token.WaitHandle.WaitOne(10000));
                    }
                };
                UpdateStoppedException stopped = Assert.Throws<UpdateStoppedException>(
                    () => Updater.Run(image, null, progress, cancel.Token));
                canceller.Join();
                Assert.AreEqual(cancel.Token, stopped.CancellationToken);
                Assert.AreEqual(UpdateStep.WriteChunk, stopped.Outcome.Step);
                Assert.AreEqual(3, stopped.Outcome.Chunk);
                Assert.AreEqual(2 * 3072, stopped.Outcome.BytesSent);
                Assert.AreEqual(Advice.Replug, stopped.Advice);
            }
        }

        [Test]
        public void ADamagedFileIsRefusedWithItsLine()
        {
            string[] lines = File.ReadAllText(ImageFile).Split('\n');
            char last = lines[1][lines[1].Length - 1];
            lines[1] = lines[1].Substring(0, lines[1].Length - 1) + (last == '0' ? '1' : '0');
            ImageException refused = Assert.Throws<ImageException>(
                () => FirmwareImage.Check("bad.s19", System.Text.Encoding.ASCII.GetBytes(string.Join("\n", lines))));
            StringAssert.StartsWith("bad.s19:2: ", refused.Outcome.Detail);
            Assert.AreEqual(Advice.OtherImage, refused.Advice);
        }

        // Every enum member has the number the library gives its name.
        [Test]
        public void EveryIdentifierHasTheLibrarysNumber()
        {
            Type[] kinds = { typeof(UpdateError), typeof(UpdateEnd), typeof(UpdateStep), typeof(UpdateProblem),
                             typeof(TransferReason), typeof(MouseState), typeof(Advice) };
            foreach (Type kind in kinds)
            {
                foreach (Enum member in Enum.GetValues(kind))
                {
                    string expected = System.Text.RegularExpressions.Regex.Replace(member.ToString(), "(?<=[a-z])([A-Z])", "-$1")
                                          .ToLowerInvariant();
                    Assert.AreEqual(expected, Identifiers.Key(member), kind.Name + "." + member);
                }
                Assert.IsNull(Identifiers.Key(kind, Enum.GetValues(kind).Length), kind.Name);
            }
        }

        // x86-64 has one calling convention, so no run here shows a missing
        // Cdecl, which on 32-bit Windows unbalances the stack at each call:
        // every import and every callback type of the assembly says it.
        [Test]
        public void EveryImportAndCallbackIsCdecl()
        {
            Assembly assembly = typeof(Updater).Assembly;
            int imports = 0, callbacks = 0;
            foreach (Type type in assembly.GetTypes())
            {
                foreach (MethodInfo method in type.GetMethods(BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic))
                {
                    if ((method.Attributes & MethodAttributes.PinvokeImpl) == 0)
                        continue;
                    DllImportAttribute import = (DllImportAttribute)Attribute.GetCustomAttribute(method, typeof(DllImportAttribute));
                    Assert.IsNotNull(import, method.Name);
                    Assert.AreEqual(CallingConvention.Cdecl, import.CallingConvention, type.Name + "." + method.Name);
                    ++imports;
                }
                if (typeof(Delegate).IsAssignableFrom(type) && type.Namespace == "Quorvel.Native")
                {
                    UnmanagedFunctionPointerAttribute pointer = (UnmanagedFunctionPointerAttribute)Attribute.GetCustomAttribute(
                        type, typeof(UnmanagedFunctionPointerAttribute));
                    Assert.IsNotNull(pointer, type.Name);
                    Assert.AreEqual(CallingConvention.Cdecl, pointer.CallingConvention, type.Name);
                    ++callbacks;
                }
            }
            Assert.AreEqual(12 + 13, imports);
            Assert.AreEqual(2, callbacks);
        }

        // Windows alone applies the search paths, so only the attribute shows
        // that no Quorvel.dll of the current folder or of PATH is taken.
        [Test]
        public void TheDllsAreLookedForInTheApplicationsFolderAndSystem32Only()
        {
            DefaultDllImportSearchPathsAttribute paths = (DefaultDllImportSearchPathsAttribute)Attribute.GetCustomAttribute(
                typeof(Updater).Assembly, typeof(DefaultDllImportSearchPathsAttribute));
            Assert.IsNotNull(paths);
            Assert.AreEqual(DllImportSearchPath.ApplicationDirectory | DllImportSearchPath.System32, paths.Paths);
        }

        // QUORVEL_SIM_FAULT=no-version: the library's message, read where it
        // lies, twice: declared as string, Mono would free the library's text.
        [Test]
        public void TheLastErrorMessageIsReadWithoutFreeingIt()
        {
            Assert.AreEqual(1, Quorvel.Native.Device.QueryNumberOfDevices());
            Assert.AreEqual(1, Quorvel.Native.Device.GetTheDevice());
            Assert.AreEqual(0.0, Quorvel.Native.Device.GetFirmwareVersion());
            string first = Quorvel.Native.Device.LastErrorMessage();
            StringAssert.StartsWith("ReadPipe failed with error 996", first);
            Assert.AreEqual(first, Quorvel.Native.Device.LastErrorMessage());
        }
    }
}
