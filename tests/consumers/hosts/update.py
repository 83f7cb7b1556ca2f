"""Writes an image to the mouse with the quorvel package, and says how it went.

Usage: python3 update.py [FILE]   (without FILE: the library's own image)
Ctrl-C stops the update before its next chunk.
"""
import signal
import sys
import threading

import quorvel

stop = threading.Event()
# The update runs on this thread; Ctrl-C only sets the event it looks at.
signal.signal(signal.SIGINT, lambda *_: stop.set())
shown = []


def show(progress):
    if progress.step is quorvel.Step.READ_CHUNK_ACK:
        print(f"\r{progress.bytes_sent} of {progress.total_bytes} bytes", end="", file=sys.stderr)
        shown.append(progress)


image = quorvel.load_image(sys.argv[1]) if len(sys.argv) > 1 else quorvel.embedded_image()
try:
    done = quorvel.update(image, progress=show, stop=stop)
    message, status = done.message, 0
except quorvel.QuorvelError as failure:
    message, status = f"{failure} [{failure.outcome.error.key}, advice: {failure.advice.key}]", 1
if shown:
    print(file=sys.stderr)
print(message)
sys.exit(status)
