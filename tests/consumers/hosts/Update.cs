using System;
using System.Threading;
using Quorvel;

// Writes an image to the mouse with Quorvel.Managed.dll, and says how it
// went: exit status 0 when the mouse reports the image's version afterwards.
// Ctrl-C stops the update before its next chunk.
static class Program
{
    sealed class Bar : IProgress<UpdateProgress>
    {
        public bool Shown;
        public void Report(UpdateProgress p)
        {
            if (p.Step != UpdateStep.ReadChunkAck)
                return;
            Console.Error.Write("\r{0} of {1} bytes", p.BytesSent, p.TotalBytes);
            Shown = true;
        }
    }

    static int Main(string[] args)
    {
        using (CancellationTokenSource stop = new CancellationTokenSource())
        using (FirmwareImage image = args.Length > 0 ? FirmwareImage.Load(args[0]) : FirmwareImage.Embedded())
        {
            Console.CancelKeyPress += (sender, e) => { e.Cancel = true; stop.Cancel(); };
            Bar bar = new Bar();
            string message;
            int status = 1;
            try
            {
                message = Updater.Run(image, null, bar, stop.Token).Message;
                status = 0;
            }
            catch (QuorvelException failure)
            {
                message = string.Format("{0} [{1}, advice: {2}]", failure.Message,
                                        Identifiers.Key(failure.Outcome.Error), Identifiers.Key(failure.Advice));
            }
            catch (UpdateStoppedException stopped)
            {
                message = string.Format("{0} [advice: {1}]", stopped.Message, Identifiers.Key(stopped.Advice));
            }
            if (bar.Shown)
                Console.Error.WriteLine();
            Console.WriteLine(message);
            return status;
        }
    }
}
