"""zep --encode and --decode: a text through a WAV file and back, with the real binary."""
import array
import errno
import math
import os
import select
import struct
import subprocess
import tempfile
import time
import unittest
import wave

ZEP = os.environ.get("ZEP_BINARY", os.path.join(os.path.dirname(__file__), "..", "..", "build", "zep"))

TEXT = ("RYRYRYRY CQ CQ DE DL1ABC DL1ABC K\n"
        "UR RST 599 NR 0042 QTH MUNICH 73 -?:$!&#'().,/;\"\n")


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, y in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (x != y))
    return row[-1]


def zep(*args, stdin=b""):
    return subprocess.run([ZEP, *args], input=stdin, capture_output=True, timeout=60)


def wav_bytes(frames, rate=8000, channels=1, tag=1, bits=16, block=None, data_length=None):
    """A RIFF WAVE file of `frames` (bytes) with the header fields given, true or not."""
    block = channels * bits // 8 if block is None else block
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits)
    length = len(frames) if data_length is None else data_length
    body = b"WAVEfmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", length) + frames
    return b"RIFF" + struct.pack("<I", len(body)) + body


def afsk(codes, rate=8000, baud=45.45, mark=2125, shift=170):
    """Baudot codes keyed hard on phase-continuous tones (start, five data LSB first, 1.5 stop),
    half a second of mark around them: 16-bit samples."""
    keyed = [(True, 0.5 * baud)]  # (mark, elements)
    for code in codes:
        keyed += [(False, 1)] + [(bool(code >> i & 1), 1) for i in range(5)] + [(True, 1.5)]
    keyed.append((True, 0.5 * baud))
    samples, phase, clock = array.array("h"), 0.0, 0.0
    for is_mark, elements in keyed:
        tone = mark if is_mark else mark + shift
        clock += elements * rate / baud
        while clock >= 1:
            phase += 2 * math.pi * tone / rate
            samples.append(int(12000 * math.sin(phase)))
            clock -= 1
    return samples.tobytes()


class FileCommands(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def encoded(self, rate=8000):
        """The TEXT's recording, as zep writes it."""
        wav = self.path("text.wav")
        enc = zep("--encode", "--rate", str(rate), "-o", wav, stdin=TEXT.encode())
        self.assertEqual(enc.returncode, 0, enc.stderr)
        with open(wav, "rb") as f:
            return f.read()

    def samples(self):
        with wave.open(self.path("text.wav"), "rb") as w:
            return array.array("h", w.readframes(w.getnframes()))

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def test_text_through_a_recording_comes_back(self):
        for tones in ([], ["--reverse", "--shift", "850", "--baud", "50", "--mark", "1275"]):
            with self.subTest(tones=tones):
                wav = self.path("x.wav")
                enc = zep("--encode", *tones, "--rate", "11025", "-o", wav, stdin=TEXT.encode())
                self.assertEqual(enc.returncode, 0, enc.stderr)
                with open(wav, "rb") as f:
                    self.assertEqual(f.read(4), b"RIFF")
                dec = zep("--decode", wav, *tones)
                self.assertEqual(dec.returncode, 0, dec.stderr)
                self.assertEqual(dec.stdout.decode(), TEXT)

    def test_standard_input_is_read_to_its_end_whatever_the_header_says(self):
        """A recorder writing to a pipe cannot know the length its header is to give."""
        whole = self.encoded()
        samples = whole[44:]
        for length in (len(samples), 0, 2000, 0xFFFFFFFF):
            with self.subTest(data_length=length):
                dec = zep("--decode", "-", stdin=wav_bytes(samples, data_length=length))
                self.assertEqual(dec.returncode, 0, dec.stderr)
                self.assertEqual(dec.stdout.decode(), TEXT)
        # A regular file whose recorder never wrote its length is read to its end as well.
        dec = zep("--decode", self.write("open.wav", wav_bytes(samples, data_length=0)))
        self.assertEqual((dec.returncode, dec.stdout.decode()), (0, TEXT), dec.stderr)

    def test_a_fifo_is_read_once_and_its_copy_printed_as_it_comes(self):
        whole = self.encoded()
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        proc = subprocess.Popen([ZEP, "--decode", fifo], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.kill)
        deadline = time.monotonic() + 20
        while True:  # open for writing once zep holds the reading end
            try:
                fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError as e:
                self.assertEqual(e.errno, errno.ENXIO)
                if proc.poll() is not None:
                    self.fail("zep ended: %r" % proc.stderr.read())
                self.assertLess(time.monotonic(), deadline, "zep never opened the FIFO")
                time.sleep(0.01)
        os.set_blocking(fd, True)
        writer = os.fdopen(fd, "wb")
        self.addCleanup(writer.close)
        writer.write(whole[:len(whole) * 3 // 4])
        writer.flush()
        first = TEXT.splitlines(keepends=True)[0].encode()
        copied = b""
        while not copied.startswith(first):  # while the FIFO is still open
            self.assertLess(time.monotonic(), deadline, "the first line was not printed: %r" % copied)
            if select.select([proc.stdout], [], [], 0.5)[0]:
                chunk = os.read(proc.stdout.fileno(), 4096)
                self.assertTrue(chunk, "zep ended early")
                copied += chunk
        writer.write(whole[len(whole) * 3 // 4:])
        writer.close()
        rest, errors = proc.communicate(timeout=20)
        self.assertEqual(proc.returncode, 0, errors)
        self.assertEqual((copied + rest).decode(), TEXT)

    def test_the_channel_copied(self):
        self.encoded()
        first = self.samples()

        def stereo(name, pair):
            both = array.array("h")
            for x in first:
                both.extend(pair(x))
            return self.write(name, wav_bytes(both.tobytes(), channels=2))

        # The second channel the first's negative: a mix of the two would be silence.
        dec = zep("--decode", stereo("left.wav", lambda x: (x, -x)))
        self.assertEqual((dec.returncode, dec.stdout.decode()), (0, TEXT), dec.stderr)
        right = stereo("right.wav", lambda x: (0, x))
        dec = zep("--decode", right)
        self.assertEqual((dec.returncode, dec.stdout), (0, b""))
        self.assertRegex(dec.stderr.decode(), r"^zep: .*right\.wav: no signal heard in [0-9.]+ s of audio "
                                              r"on channel 1 of 2 \(--channel N copies another\)\n$")
        dec = zep("--decode", right, "--channel", "2")
        self.assertEqual((dec.returncode, dec.stdout.decode(), dec.stderr), (0, TEXT, b""))
        dec = zep("--decode", right, "--channel", "3")
        self.assertEqual((dec.returncode, dec.stdout), (1, b""))
        self.assertEqual(dec.stderr.decode(), "zep: %s: there is no channel 3: it has 2\n" % right)

    def test_samples_that_are_not_numbers_are_silence_and_counted(self):
        self.encoded()
        floats = array.array("f", (x / 32768 for x in self.samples()))
        for i in range(3000):  # in the idle mark before the text, and after it
            floats[200 + i] = float("nan")
            floats[-200 - i] = float("inf")
        dec = zep("--decode", self.write("nan.wav", wav_bytes(floats.tobytes(), tag=3, bits=32)))
        self.assertEqual((dec.returncode, dec.stdout.decode()), (0, TEXT), dec.stderr)
        self.assertEqual(dec.stderr.decode(), "zep: %s: 6000 samples were not numbers (NaN or infinite) and were "
                                              "taken as silence\n" % self.path("nan.wav"))

    def test_the_unshift_on_space_rule(self):
        """FIGS, E, space, E: a space in figures returns to letters only with the rule on."""
        wav = self.write("shift.wav", wav_bytes(afsk([31, 27, 1, 4, 1])))
        for rule, copy in ((None, "3 E"), ("on", "3 E"), ("off", "3 3")):
            with self.subTest(unshift=rule):
                dec = zep("--decode", wav, *(["--unshift", rule] if rule else []))
                self.assertEqual((dec.returncode, dec.stdout.decode()), (0, copy), dec.stderr)

    def test_a_recording_cut_short_is_copied_as_far_as_it_goes_and_said(self):
        whole = self.encoded()
        cut = self.write("cut.wav", whole[:len(whole) * 2 // 3])
        dec = zep("--decode", cut)
        self.assertEqual(dec.returncode, 1)
        self.assertTrue(dec.stdout.decode().startswith(TEXT.splitlines()[0]), dec.stdout)
        self.assertRegex(dec.stderr.decode(), r"^zep: .*cut\.wav: cut short: it holds [0-9.]+ s of the [0-9.]+ s")
        self.assertEqual(zep("--decode", self.path("text.wav")).returncode, 0, "a whole file is not")

    def test_what_is_not_a_recording_it_can_read_exactly_is_refused(self):
        samples = self.encoded()[44:]
        cases = (
            (self.write("notes.txt", b"not audio\n"), ""),
            (self.path("missing.wav"), "No such file or directory"),
            (self.dir.name, "is a folder, not a recording"),
            (self.write("7bit.wav", wav_bytes(samples, bits=7, block=2)), "7 bits a sample cannot be read exactly"),
            (self.write("frame.wav", wav_bytes(samples, block=3)), "its header's frame of 3 bytes does not fit"),
            (self.write("empty.wav", b""), "is empty"),
        )
        for path, reason in cases:
            with self.subTest(path=path):
                dec = zep("--decode", path)
                self.assertEqual((dec.returncode, dec.stdout), (1, b""))
                self.assertTrue(dec.stderr.decode().startswith("zep: %s: %s" % (path, reason)), dec.stderr)

    def test_numbers_on_the_command_line_are_decimal(self):
        wav = self.path("x.wav")
        for option, value in (("--mark", "0x800"), ("--mark", "inf"), ("--baud", "nan"), ("--mark", "2e3"),
                              ("--shift", "170 "), ("--rate", "8000x"), ("--rate", "44100.5"),
                              ("--tx-timeout", "0.5"), ("--channel", "1.0"), ("--channel", "0")):
            with self.subTest(option=option, value=value):
                run = zep("--decode", wav, option, value)
                self.assertEqual(run.returncode, 2)
                self.assertTrue(run.stderr.decode().startswith('zep: %s: "%s" is not a ' % (option, value)),
                                run.stderr)
        self.encoded()
        dec = zep("--decode", self.path("text.wav"), "--mark", "2125.0", "--shift", "+170", "--baud", "45.45")
        self.assertEqual((dec.returncode, dec.stdout.decode()), (0, TEXT), dec.stderr)
        run = zep("--channel", "2", "--encode", "-o", wav)
        self.assertEqual(run.returncode, 2)
        self.assertTrue(run.stderr.decode().startswith("zep: --channel is for --decode"), run.stderr)

    def test_the_shipped_recording_copies(self):
        """The Quick start's contact, through fading and noise and off tune: copied within 2 %."""
        samples = os.path.join(os.path.dirname(__file__), "..", "..", "samples")
        dec = zep("--decode", os.path.join(samples, "cq-60wpm.wav"))
        self.assertEqual(dec.returncode, 0, dec.stderr)
        with open(os.path.join(samples, "cq-60wpm.txt")) as f:
            sent = f.read()
        copied = dec.stdout.decode()
        self.assertIn("CQ CQ CQ DE DL1ABC DL1ABC DL1ABC PSE K", copied)
        self.assertLessEqual(edit_distance(sent, copied), 0.02 * len(sent), copied)


if __name__ == "__main__":
    unittest.main()
