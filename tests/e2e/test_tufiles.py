"""zep --encode and --decode: a text through a WAV file and back, with the real binary."""
import os
import subprocess
import tempfile
import array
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


class FileCommands(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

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

    def test_only_the_first_channel_is_copied(self):
        mono = self.path("mono.wav")
        self.assertEqual(zep("--encode", "--rate", "8000", "-o", mono, stdin=TEXT.encode()).returncode, 0)
        with wave.open(mono, "rb") as w:
            first = array.array("h", w.readframes(w.getnframes()))
        # The second channel the first's negative: a mix of the two would be silence.
        both = array.array("h")
        for x in first:
            both.extend((x, -x))
        stereo = self.path("stereo.wav")
        with wave.open(stereo, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(8000)
            w.writeframes(both.tobytes())
        dec = zep("--decode", stereo)
        self.assertEqual(dec.returncode, 0, dec.stderr)
        self.assertEqual(dec.stdout.decode(), TEXT)

    def test_a_recording_cut_short_is_copied_as_far_as_it_goes_and_said(self):
        wav = self.path("x.wav")
        self.assertEqual(zep("--encode", "--rate", "8000", "-o", wav, stdin=TEXT.encode()).returncode, 0)
        with open(wav, "rb") as f:
            whole = f.read()
        cut = self.path("cut.wav")
        with open(cut, "wb") as f:
            f.write(whole[:len(whole) * 2 // 3])
        dec = zep("--decode", cut)
        self.assertEqual(dec.returncode, 1)
        self.assertTrue(dec.stdout.decode().startswith(TEXT.splitlines()[0]), dec.stdout)
        self.assertRegex(dec.stderr.decode(), r"^zep: .*cut\.wav: cut short: it holds [0-9.]+ s of the [0-9.]+ s")
        self.assertEqual(zep("--decode", wav).returncode, 0, "a whole file is not")

    def test_a_file_that_is_not_audio_is_refused(self):
        text = self.path("notes.txt")
        with open(text, "w") as f:
            f.write("not audio\n")
        for path in (text, self.path("missing.wav")):
            with self.subTest(path=path):
                dec = zep("--decode", path)
                self.assertEqual(dec.returncode, 1)
                self.assertTrue(dec.stderr.decode().startswith(f"zep: {path}: "), dec.stderr)
                self.assertEqual(dec.stdout, b"")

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
