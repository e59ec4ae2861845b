"""zep on a line of tones, with the real binary: on files (wav:IN.wav,OUT.wav, in real time:
the text of IN on screen, what is sent in OUT, the stop and the time-out), and on a sound
card of a sound server the test starts (audio:pulse: tones of the peer modem heard, zep's
tones decoded by it, push-to-talk through a rig daemon)."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from harness import BINARY, PERSONAL, ZepTestCase

try:
    from audioserver import AudioServer, RigDaemon, SilentRigDaemon
except ImportError:  # the sound server's fixtures are not there
    AudioServer = RigDaemon = SilentRigDaemon = None

GLYPH = "\u263c"  # the window's cursor mark
CONTACT = "CQ CQ DE DL1ABC DL1ABC K\nUR RST 599 599 NR 0042 BK\n"


def zep(*args, stdin=b""):
    return subprocess.run([os.path.abspath(BINARY), *args], input=stdin, capture_output=True, timeout=60)


class AudioLine(ZepTestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        made = zep("--encode", "--rate", "8000", "-o", os.path.join(folder.name, "in.wav"),
                   stdin=CONTACT.encode())
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(os.path.join(folder.name, "in.wav"), "rb") as f:
            self.recording = f.read()

    def start_on_files(self, *args):
        return self.start(files={"PERSNLIZ.TXT": PERSONAL, "in.wav": self.recording}, serial=False,
                          args=["--speed", "60", *args, "wav:in.wav,out.wav"])

    def transmit(self, *args):
        z = self.start_on_files(*args)
        z.wait_for("Enter Choice:")
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        return z

    def sent(self, z):
        decoded = zep("--decode", z.path("out.wav"))
        self.assertEqual(decoded.returncode, 0, decoded.stderr)
        return decoded.stdout.decode()

    def test_the_text_of_in_comes_up_in_receive_mode(self):
        z = self.start_on_files()
        z.wait_for("Enter Choice:")
        z.keys("Up")
        rows = [row.replace(GLYPH, "") for row in z.wait_for("NR 0042 BK", timeout=30)]
        self.assertEqual(rows[1:3], ["CQ CQ DE DL1ABC DL1ABC K", "UR RST 599 599 NR 0042 BK"])

    def test_in_waits_while_zep_is_stopped_and_nothing_of_it_is_skipped(self):
        z = self.start_on_files()
        z.wait_for("Enter Choice:")
        z.keys("Up")
        z.wait_for("CQ CQ DE", timeout=30)
        os.kill(z.pid(), signal.SIGSTOP)
        time.sleep(3)  # stopped for longer than the text has left to run
        os.kill(z.pid(), signal.SIGCONT)
        rows = [row.replace(GLYPH, "") for row in z.wait_for("NR 0042 BK", timeout=30)]
        self.assertEqual(rows[1:3], ["CQ CQ DE DL1ABC DL1ABC K", "UR RST 599 599 NR 0042 BK"])

    def test_what_is_typed_in_transmit_mode_goes_out_in_out(self):
        z = self.transmit()
        z.type("de kqzx 73")
        z.keys("Enter")
        z.type("sk")
        z.keys("Up")  # to receive mode, once everything has gone out
        z.wait_for("RECEIVE", row=1, timeout=30)
        self.assertEqual(self.sent(z), "DE KQZX 73\nSK")

    def test_escape_in_baudot_stops_the_tones_at_once(self):
        z = self.transmit()
        text = "RYRYRYRYRY" * 6
        z.type(text)
        z.wait_for("ryryryryry", row=20)  # echoed as the line takes it: the rest still to go
        z.keys("Escape")
        z.wait_for("RECEIVE", row=1)
        sent = self.sent(z)
        self.assertTrue(text.startswith(sent.strip()[:-1]), sent)  # the last one may be cut short
        self.assertLess(len(sent), len(text) // 2, sent)

    def test_after_a_stop_the_lower_window_ends_with_what_went_out(self):
        text = "THE QUICK BROWN FOX JUMPED OVER THE LAZY DOGS BACK 1234567890"
        for stop in ("Escape", "time-out"):
            with self.subTest(stop=stop):
                # 8 idle characters and ten of the text take 3 s: the time-out comes well after them.
                z = self.transmit(*(["--tx-timeout", "5"] if stop == "time-out" else []))
                z.type(text.lower())  # Caps Lock, on since the menu, makes it upper case
                z.wait_for("THE QUICK B", row=20)
                if stop == "Escape":
                    z.keys("Escape")
                z.wait_for("RECEIVE", row=1, timeout=10)
                self.assertNotIn("1234567890", "\n".join(z.screen()[19:24]), "what was typed and not sent is dropped")
                shown = z.row(20).replace(GLYPH, "").strip()
                sent = self.sent(z).strip()
                self.assertTrue(text.startswith(shown) and shown.startswith(sent[:-1]), (shown, sent))
                # Two ahead at most: one going out as the stop came (cut short), one waiting
                # (counted without the blanks, which the rows' ends lose).
                self.assertLessEqual(len(shown.replace(" ", "")) - len(sent.replace(" ", "")), 2, (shown, sent))
                z.close()

    def test_the_status_bar_shows_the_time_keyed_and_the_time_out(self):
        for args, limit in (((), " of 10:00"), (("--tx-timeout", "0"), "")):
            with self.subTest(args=args):
                z = self.transmit(*args)
                z.wait_until(lambda: re.match(r"^KEYED 0:0[1-9]%s( |$)" % limit, z.row(1)), 5,
                             "the time keyed on the status bar")
                z.close()

    def test_the_transmit_time_out_drops_ptt_and_leaves_transmit_mode(self):
        z = self.transmit("--tx-timeout", "1")
        z.watch_bells()
        z.wait_for("Transmit time-out: PTT dropped after 1 s", timeout=10)
        z.wait_for("RECEIVE", row=1)
        z.wait_until(lambda: z.bells() >= 1, what="the beep")

    def rig_daemon(self, kind):
        if kind is None:
            self.skipTest("no rig daemon fixtures (tests/e2e/audioserver.py)")
        rig = kind()
        self.addCleanup(rig.close)
        return rig

    def test_the_radios_dial_through_the_daemon_shows_on_the_divider_and_goes_in_the_log(self):
        rig = self.rig_daemon(RigDaemon)
        subprocess.run(["rigctl", "-m", "2", "-r", "127.0.0.1:%d" % rig.port, "F", "14081000", "M", "USB", "2400"],
                       check=True, capture_output=True, timeout=10)
        z = self.start_on_files("--ptt", rig.ptt_spec())
        z.wait_for("Enter Choice:")
        z.keys("Up")
        # The mark tone on the air: the dial plus 2125 Hz on the upper sideband.
        z.wait_until(lambda: re.match(r"^1408[23]\.\d{3} kHz$", z.row(19)[40:53]), 10, "the frequency on the divider")
        z.wait_for("DL1ABC DL1ABC K", timeout=20)
        row, column = next((r, line.index("DL1ABC")) for r, line in enumerate(z.screen()) if "DL1ABC" in line)
        z._tmux("send-keys", "-t", z.session, "-l", "\x1b[<0;%d;%dM" % (column + 1, row + 1))
        z.wait_until(lambda: z.row(19)[6:].startswith("DL1ABC "), what="the call taken")
        z.keys("M-l")
        z.wait_until(lambda: z.row(19)[6:36].strip() == "", what="logged")
        log = z.read_file("zep.adi").decode()
        self.assertRegex(log, r"<FREQ:9>14\.08[23]\d{3} <BAND:3>20m ")

    def test_sigterm_while_keyed_and_the_daemon_silent_ends_at_once_and_says_so(self):
        rig = self.rig_daemon(RigDaemon)
        z = self.transmit("--ptt", rig.ptt_spec())
        z.wait_until(lambda: rig.ptt() == "1", what="PTT on")
        pid = z.pid()
        rig.pause()  # the connection stays, and nothing answers on it
        start = time.monotonic()
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(z.exit_status(), 128 + signal.SIGTERM)
        # The last unkey is given 0.3 s (it was two waits of 1 s and a reconnect); the rest
        # is the machine's.
        self.assertLess(time.monotonic() - start, 1.5)
        rows = z.screen()
        at = rows.index("zep: stopped by Terminated")
        warning = "".join(rows[at + 1:at + 3])  # the line is longer than the pane is wide
        self.assertTrue(warning.startswith("zep: the transmitter may still be keyed: PTT through rigctld at "
                                           "127.0.0.1:%d:" % rig.port), rows)
        self.assertIn("no answer within 300 ms", warning)

    def test_the_tones_go_out_while_the_daemon_does_not_answer(self):
        rig = self.rig_daemon(SilentRigDaemon)  # it answers the unkey at start-up only
        z = self.transmit("--ptt", rig.ptt_spec())
        z.wait_until(lambda: [c for c in rig.heard() if c.startswith("T ")][:2] == ["T 0", "T 1"],
                     what="the key-up sent")
        # The tones of the over's opening go out while the key-up waits for its answer: the
        # recording grows by half a second of them before the daemon's bound is reported.
        out = z.path("out.wav")
        start = os.path.getsize(out)
        z.wait_until(lambda: os.path.getsize(out) - start > 8000 * 2 // 2, what="tones written")
        self.assertNotIn("no answer", "\n".join(z.screen()), "shown only after the daemon's bound")
        z.wait_for("no answer within 1 s", timeout=10)
        z.wait_for("RECEIVE", row=1)  # a key-up that failed leaves transmit mode

    def test_in_under_another_name_or_a_fifo_is_refused_at_once_and_in_kept(self):
        in_wav = os.path.join(self.folder, "in.wav")
        os.link(in_wav, os.path.join(self.folder, "hard.wav"))
        os.symlink("in.wav", os.path.join(self.folder, "soft.wav"))
        os.mkfifo(os.path.join(self.folder, "fifo.wav"))
        for names, named in (("in.wav,./in.wav", "./in.wav"), ("in.wav,hard.wav", "hard.wav"),
                             ("in.wav,soft.wav", "soft.wav"), ("fifo.wav", "fifo.wav"),
                             ("in.wav,fifo.wav", "fifo.wav")):
            with self.subTest(names=names):
                run = subprocess.run([os.path.abspath(BINARY), "wav:" + names], stdin=subprocess.DEVNULL,
                                     capture_output=True, timeout=10, cwd=self.folder)
                self.assertEqual(run.returncode, 1)
                self.assertTrue(run.stderr.decode().startswith("zep: wav:%s: %s: " % (names, named)), run.stderr)
                with open(in_wav, "rb") as f:
                    self.assertEqual(f.read(), self.recording)

    def test_a_device_faster_than_real_time_is_paced_and_zep_stays_responsive(self):
        # ALSA's "null" makes silence as fast as it is read.
        z = self.start(serial=False, args=["audio:null"])
        z.wait_for("Enter Choice:")
        z.keys("Up")
        z.wait_for("RECEIVE", row=1)
        second = z.row(1)
        z.wait_until(lambda: z.row(1) != second, timeout=3, what="the clock to move")
        with open("/proc/%d/status" % z.pid()) as f:
            resident = next(int(line.split()[1]) for line in f if line.startswith("VmRSS"))
        self.assertLess(resident, 200_000, "kB resident")
        os.kill(z.pid(), signal.SIGTERM)
        self.assertEqual(z.exit_status(timeout=2), 128 + signal.SIGTERM)

    def test_a_line_of_tones_that_cannot_open_or_bad_options_end_at_start_up(self):
        missing = os.path.join(self.folder, "missing.wav")
        run = zep("wav:" + missing)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr.decode(), "zep: wav:%s: %s: No such file or directory\n" % (missing, missing))
        run = zep("audio:no-such-card")
        self.assertEqual(run.returncode, 1)
        self.assertTrue(run.stderr.decode().startswith("zep: audio:no-such-card: "), run.stderr)
        for option, value in (("--ptt", "nonsense"), ("--afc", "maybe"), ("--tx-follows", "maybe"),
                              ("--tx-level", "3"), ("--tx-timeout", "-1")):
            with self.subTest(option=option):
                run = zep(option, value, "wav:" + os.path.join(self.folder, "in.wav"))
                self.assertEqual(run.returncode, 2)
                self.assertTrue(run.stderr.decode().startswith("zep: %s: " % option), run.stderr)
        # Only a line of tones takes them: with a serial port they are refused before it is opened.
        run = zep("--tx-level", "-6", os.path.join(self.folder, "port"))
        self.assertEqual(run.returncode, 2)
        self.assertTrue(run.stderr.decode().startswith("zep: --tx-level is for a line of tones"), run.stderr)


PEER_TONES = ["-M", "2125", "-S", "2295"]


@unittest.skipIf(AudioServer is None, "no sound server fixtures (tests/e2e/audioserver.py)")
class AudioLineOnACard(ZepTestCase):
    # The sound server, zep and the peer keep to real time or lose samples: these run apart
    # from the others (tests/e2e/list_tests.py).
    real_time = True

    def setUp(self):
        if shutil.which("minimodem") is None:
            self.skipTest("minimodem is not installed")
        self.audio = AudioServer()
        self.addCleanup(self.audio.close)
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def start_on_card(self, *args):
        with self.audio.applied(**self.audio.zep_side()):
            z = self.start(serial=False, args=["--speed", "60", *args, "audio:pulse"])
        z.wait_for("Enter Choice:")
        return z

    def peer_tones(self, text):
        """The peer modem's tones for `text` at 45.45 baud, as a WAV file."""
        path = os.path.join(self.folder, "peer.wav")
        subprocess.run(["minimodem", "--tx", "rtty", *PEER_TONES, "-R", "48000", "-f", path],
                       input=text.encode(), check=True, capture_output=True, timeout=60)
        return path

    def test_the_peers_tones_come_up_on_screen_and_in_the_capture_file(self):
        z = self.start_on_card()
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        z.keys("F3")
        z.wait_for("fil on ", row=25)
        player = self.audio.play(self.peer_tones("RYRYRY CQ DE DL1ABC K\n"))
        z.wait_for("CQ DE DL1ABC K", timeout=30)
        player.wait(30)
        z.wait_until(lambda: b"CQ DE DL1ABC K" in z.read_file("RECEIVE.TXT"), what="the capture file")

    def test_what_zep_sends_is_copied_by_the_peer(self):
        recording = os.path.join(self.folder, "sent.wav")
        recorder = self.audio.record(recording)
        z = self.start_on_card()
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        z.type("de kqzx kqzx 599 73")
        z.keys("Up")
        z.wait_for("RECEIVE", row=1, timeout=30)
        self.audio.stop(recorder)
        copied = subprocess.run(["minimodem", "--rx", "rtty", *PEER_TONES, "-q", "-f", recording],
                                capture_output=True, timeout=60)
        self.assertIn(b"KQZX KQZX 599 73", copied.stdout, copied.stderr)

    def test_a_sink_that_stops_taking_audio_drops_ptt_and_leaves_transmit_mode(self):
        rig = RigDaemon()
        self.addCleanup(rig.close)
        z = self.start_on_card("--ptt", rig.ptt_spec())
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        z.wait_until(lambda: rig.ptt() == "1", what="PTT on")
        z.watch_bells()
        subprocess.run(["pactl", "suspend-sink", "zep_tx", "1"], env=dict(os.environ, **self.audio.environment()),
                       check=True, capture_output=True, timeout=10)
        z.wait_for("The sound card has taken no audio for 1 s: PTT dropped", timeout=10)
        z.wait_for("RECEIVE", row=1)
        self.assertEqual(rig.ptt(), "0")
        z.wait_until(lambda: z.bells() >= 1, what="the beep")

    def test_ptt_follows_rts_through_the_rig_daemon_and_the_time_out_drops_it(self):
        rig = RigDaemon()
        self.addCleanup(rig.close)
        z = self.start_on_card("--ptt", rig.ptt_spec(), "--tx-timeout", "5")
        self.assertEqual(rig.ptt(), "0")
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        z.wait_until(lambda: rig.ptt() == "1", what="PTT on")
        z.type("ryry")
        z.keys("Up")  # to receive mode once sent: PTT off after the drain
        z.wait_for("RECEIVE", row=1, timeout=30)
        z.wait_until(lambda: rig.ptt() == "0", what="PTT off")
        z.keys("Down")
        z.wait_until(lambda: rig.ptt() == "1", what="PTT on again")
        z.wait_for("Transmit time-out: PTT dropped after 5 s", timeout=15)
        self.assertEqual(rig.ptt(), "0")
        z.wait_for("RECEIVE", row=1)


if __name__ == "__main__":
    unittest.main()
