"""The Python package against the simulated mouse of the update library's
process (QUORVEL_BUS=sim, the virtual clock), each test in a process of its
own: the library keeps one connection per process."""

import os
import subprocess
import sys
import threading

import pytest

import quorvel

IMAGE = os.environ["QUORVEL_TEST_IMAGE"]


def test_whole_update_reports_every_chunk_and_reads_the_new_version_back():
    image = quorvel.load_image(IMAGE)
    seen = []
    done = quorvel.update(image, progress=seen.append)

    assert done.verified and done.end is quorvel.End.UPDATED and done.error is quorvel.Error.NONE
    assert (done.old_version, done.new_version) == (1.05, image.version_number)
    assert done.devices == 1 and done.bytes_sent == image.size
    assert done.message == f"firmware updated: version 1.05 -> {image.version}"
    acknowledged = [p for p in seen if p.step is quorvel.Step.READ_CHUNK_ACK]
    assert [p.chunk for p in acknowledged] == list(range(1, image.chunks + 1))
    assert acknowledged[-1].bytes_sent == image.size
    assert seen[0].step is quorvel.Step.CONNECT and seen[-1].step is quorvel.Step.CHECK_NEW_VERSION
    assert quorvel.read_mouse().version == image.version_number


def test_a_mouse_unplugged_while_writing_is_a_failure_with_its_identifiers():
    os.environ["QUORVEL_SIM_FAULT"] = "vanish"  # before the first call reaches the bus
    with pytest.raises(quorvel.UpdateError) as raised:
        quorvel.update(quorvel.embedded_image())
    outcome = raised.value.outcome
    assert not outcome.verified and outcome.end is quorvel.End.FAILED
    assert (outcome.step, outcome.chunk, outcome.problem) == (quorvel.Step.WRITE_CHUNK, 2,
                                                               quorvel.Problem.CHUNK_FAILED)
    assert outcome.reason is quorvel.Reason.DISCONNECTED
    assert outcome.mouse_state is quorvel.MouseState.TAKING_DATA
    assert raised.value.advice is quorvel.Advice.PLUG_IN_AGAIN
    assert outcome.detail.startswith("WritePipe failed with error 1167")
    assert str(raised.value).startswith("update failed at step 6, writing chunk 2 of ")


def test_a_stop_set_from_another_thread_ends_the_update_before_the_next_chunk():
    image = quorvel.load_image(IMAGE)
    stop = threading.Event()
    second = threading.Event()
    # Another thread sets the stop once the second chunk is acknowledged; the
    # update waits for it there, so that the stop meets a known chunk.
    stopper = threading.Thread(target=lambda: second.wait(10) and stop.set())
    stopper.start()

    def progress(p):
        if p.step is quorvel.Step.READ_CHUNK_ACK and p.chunk == 2:
            second.set()
            assert stop.wait(10)

    with pytest.raises(quorvel.UpdateStopped) as raised:
        quorvel.update(image, progress=progress, stop=stop)
    stopper.join()
    outcome = raised.value.outcome
    assert (outcome.step, outcome.chunk) == (quorvel.Step.WRITE_CHUNK, 3)
    assert outcome.bytes_sent == 2 * 3072
    assert outcome.mouse_state is quorvel.MouseState.TAKING_DATA
    assert outcome.advice is quorvel.Advice.REPLUG


def test_an_exception_in_the_progress_callable_stops_the_update_and_comes_back():
    class Enough(Exception):
        pass

    def progress(p):
        if p.step is quorvel.Step.READ_CHUNK_ACK:
            raise Enough()

    with pytest.raises(Enough):
        quorvel.update(quorvel.load_image(IMAGE), progress=progress)
    # Stopped before chunk 2: the mouse still takes everything as image data
    # and answers no query.
    with pytest.raises(quorvel.UpdateError) as raised:
        quorvel.read_mouse()
    assert raised.value.outcome.step is quorvel.Step.READ_VERSION


def test_a_damaged_file_is_refused_with_its_line():
    with open(IMAGE, "rb") as file:
        lines = file.read().split(b"\n")
    last = lines[1][-1:]
    lines[1] = lines[1][:-1] + (b"1" if last == b"0" else b"0")
    with pytest.raises(quorvel.ImageError) as raised:
        quorvel.check_image("bad.s19", b"\n".join(lines))
    assert raised.value.outcome.detail.startswith("bad.s19:2: ")
    assert raised.value.advice is quorvel.Advice.OTHER_IMAGE
    with pytest.raises(quorvel.ImageError):
        quorvel.load_image("/nonexistent/firmware.s19")


def test_every_identifier_has_the_number_the_library_gives_its_name():
    from quorvel import _identifiers, _library
    for kind in _identifiers.ALL:
        for member in kind:
            assert member.key == member.name.lower().replace("_", "-"), (kind.__name__, member)
        assert _library.library().QvUpdateName(kind._kind_number(), len(kind)) is None, kind.__name__


def test_a_library_file_that_is_not_there_is_said_with_the_variable():
    environment = dict(os.environ, QUORVEL_UPDATE_LIBRARY="/nonexistent/libquorvel-update.so.1")
    run = subprocess.run([sys.executable, "-c", "import quorvel; quorvel.embedded_image()"],
                         env=environment, capture_output=True, text=True)
    assert run.returncode != 0
    assert "LibraryNotFound" in run.stderr
    assert "QUORVEL_UPDATE_LIBRARY" in run.stderr
