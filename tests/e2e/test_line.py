"""The serial line end to end: the port checked and locked at start-up, the start speed,
received text kept whole through bursts and menu visits, the transmitter's emergency stop,
and signals taken during a long send."""

import fcntl
import os
import pty
import signal
import subprocess
import tempfile
import threading
import unittest

from harness import BINARY, PERSONAL, ZepTestCase, port_free, text
from station import sent_baudot

TIOCGEXCL = 0x80045440
CURSOR = "\u263c"
UPPER, LOWER = slice(1, 18), slice(19, 24)


def run_zep(*args, stdin=subprocess.DEVNULL):
    """zep run outside tmux: (exit status, stderr)."""
    done = subprocess.run([os.path.abspath(BINARY)] + list(args), stdin=stdin,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=10)
    return done.returncode, done.stderr.decode()


def exclusive(fd):
    return int.from_bytes(fcntl.ioctl(fd, TIOCGEXCL, b"\0" * 4), "little") != 0


class LineCase(ZepTestCase):
    def rows(self, z, part):
        return [r.replace(CURSOR, "").rstrip() for r in z.screen()[part]]

    def send_in_background(self, z, data):
        """Writes the bytes to the line from a thread (the write blocks while zep's side is
        full); joined at the end of the test."""
        thread = threading.Thread(target=z.line_send, args=(data,), daemon=True)
        thread.start()
        self.addCleanup(thread.join, 30)
        return thread

    def fill_line(self, z):
        """Fills the pseudo-terminal's buffer towards the far end, so that zep's writes wait
        as on a slow line; the filler is NUL, a Baudot blank."""
        flags = fcntl.fcntl(z.slave, fcntl.F_GETFL)
        fcntl.fcntl(z.slave, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        for piece in (4096, 1):
            try:
                while True:
                    os.write(z.slave, b"\0" * piece)
            except BlockingIOError:
                pass
        fcntl.fcntl(z.slave, fcntl.F_SETFL, flags)


class StartUp(LineCase):
    def test_a_device_that_is_no_serial_line_ends_zep_before_the_menu(self):
        folder = tempfile.mkdtemp(prefix="zep-line-")
        self.addCleanup(os.rmdir, folder)
        plain = os.path.join(folder, "plain")
        open(plain, "w").close()
        self.addCleanup(os.remove, plain)
        cases = [
            ("/dev/zep-no-such-port", "No such file or directory"),
            (plain, "not a serial line"),
            (folder, "not a serial line"),
            ("/dev/null", "not a serial line"),
            ("/dev/tty", "the terminal zep runs in, not a serial line"),
        ]
        for device, reason in cases:
            with self.subTest(device=device):
                self.assertEqual(run_zep(device), (1, "zep: %s: %s\n" % (device, reason)))

    def test_the_terminal_zep_runs_in_is_refused(self):
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        name = os.ttyname(slave)
        self.assertEqual(run_zep(name, stdin=slave),
                         (1, "zep: %s: the terminal zep runs in, not a serial line\n" % name))

    def test_a_second_copy_is_refused_at_once_and_the_port_released_at_exit(self):
        z = self.start()
        self.assertMenu(z)
        self.assertTrue(exclusive(z.slave))
        self.assertEqual(run_zep(z.port), (1, "zep: %s: port busy\n" % z.port))
        self.assertMenu(z)  # the first copy keeps its port and its menu
        z.keys("1")
        z.wait_for("Are you SURE")
        z.keys("y")
        self.assertEqual(z.exit_status(), 0)
        self.assertTrue(port_free(z.port))
        self.assertFalse(exclusive(z.slave), "another user may open the port")


class StartSpeed(LineCase):
    def test_each_start_speed_shows_its_label_in_receive_mode(self):
        parms = {"PERSNLIZ.TXT": PERSONAL, "PARMS.ARF": b"1200,N,8,1\r\n"}
        cases = [("60", " 60B", {}), ("75", " 75B", {}), ("100", " 100B", {}), ("110", " 110A", {}),
                 ("150", " 150A", {}), ("300", " 300A", {}), ("special", "1200A", parms),
                 ("special", " 110A", {})]  # no PARMS.ARF: the start-up ASCII parameters
        for value, label, files in cases:
            with self.subTest(speed=value, files=sorted(files)):
                z = self.start(args=["--speed", value], **({"files": files} if files else {}))
                z.wait_for("Enter Choice:")
                z.keys("Up")
                z.wait_for("F10:menu", row=25)
                self.assertEqual(z.row(19), label)
                z.close()

    def test_a_speed_not_offered_is_a_usage_error(self):
        for args, first in [(["--speed", "45"], 'zep: --speed: "45" is not 60, 75, 100, 110, 150, 300 or special'),
                            (["--speed=SPECIAL"], 'zep: --speed: "SPECIAL" is not'),
                            (["--speed"], "zep: --speed needs a value")]:
            with self.subTest(args=args):
                status, err = run_zep("/dev/zep-no-such-port", *args)
                self.assertEqual(status, 2)
                self.assertTrue(err.startswith(first), err)
                self.assertIn("usage: zep", err)


class Receiving(LineCase):
    def receive_capturing(self):
        z = self.start(args=["--speed", "300"])
        z.wait_for("Enter Choice:")
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        z.keys("F3")
        z.wait_for("fil on ", row=25)
        return z

    def wait_captured(self, z, expected, timeout=60):
        z.wait_until(lambda: len(z.read_file("RECEIVE.TXT")) >= len(expected), timeout,
                     "%d bytes captured" % len(expected))
        self.assertEqual(z.read_file("RECEIVE.TXT"), expected)

    def test_bursts_in_receive_mode_all_arrive(self):
        z = self.receive_capturing()
        first, second = text(3000), text(100_000)
        self.send_in_background(z, first)
        self.wait_captured(z, first.replace(b"\n", b"\r\n"))
        self.send_in_background(z, second)
        self.wait_captured(z, (first + second).replace(b"\n", b"\r\n"))

    def test_text_arriving_in_the_menu_is_all_shown_and_captured_after_it(self):
        z = self.receive_capturing()
        z.keys("F10")
        z.wait_for("Enter Choice:")
        data = text(20_000) + b"\nLAST LINE\n"
        self.send_in_background(z, data).join(30)
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        self.wait_captured(z, data.replace(b"\n", b"\r\n"))
        z.wait_until(lambda: "LAST LINE" in self.rows(z, UPPER), 10, "the last line shown")


class EmergencyStop(LineCase):
    def transmit(self, args=(), files=None, trailer=""):
        z = self.start(args=list(args), files=files or {"PERSNLIZ.TXT": PERSONAL})
        z.wait_for("Enter Choice:")
        if trailer:
            z.keys("6")
            z.wait_for("Enter your header message:")
            z.keys("Enter")
            z.wait_for("Enter your trailer message:")
            z.type(trailer)
            z.keys("Enter")
            z.wait_for("Enter Choice:")
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        return z

    def assertStoppedWithoutTrailer(self, z, trailer_codes):
        z.wait_for("F10:menu", timeout=5, row=25)  # receive mode, at once
        self.assertIn("RECEIVE", z.row(1))
        got = z.line_read(timeout=0.5)
        self.assertNotIn(trailer_codes, got)
        self.assertEqual(z.line_read(timeout=1.0), b"", "nothing more goes out")
        self.assertFalse(z.dead())

    def test_shift_f9_stops_a_long_paste_at_60_wpm(self):
        z = self.transmit(args=["--speed", "60"], trailer="sk")
        self.assertTrue(z.row(19).startswith(" 60B"))
        self.fill_line(z)  # the line takes nothing more: the paste waits behind it
        z.type("RY" * 7000)  # its first R waits for the line, the rest in the keyboard buffer
        z.keys("S-F9")
        self.assertStoppedWithoutTrailer(z, sent_baudot("SK\r")[0])
        z.keys("Down")  # the keys behind the stop went nowhere
        z.wait_for("TRANSMIT", row=19)
        self.assertEqual(z.line_read(timeout=1.0), bytes([31] * 8))

    def test_esc_in_baudot_stops_a_message_file(self):
        line = b"EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE\r\n"
        z = self.transmit(files={"PERSNLIZ.TXT": PERSONAL, "msg1": line * 5000}, trailer="sk")
        z.keys("F1")  # nobody reads the line: the file waits for room after its first part
        z.wait_until(lambda: "EEEE" in "".join(self.rows(z, LOWER)), 5, "the file to begin")
        z.keys("Escape")
        self.assertStoppedWithoutTrailer(z, sent_baudot("SK\r")[0])

    def test_esc_in_ascii_is_a_character_that_is_sent(self):
        z = self.transmit(args=["--speed", "300"])
        self.assertEqual(z.line_read(count=8), bytes([127] * 8))
        z.keys("Escape")
        self.assertEqual(z.line_read(), b"\x1b")
        self.assertIn("TRANSMIT", z.row(19))


class LongSend(LineCase):
    def test_sigterm_during_a_send_the_line_keeps_up_with(self):
        line = b"E" * 72 + b"\r\n"
        size = 50_000_000  # some seconds on a line that keeps up
        z = self.start(args=["--speed", "300"],
                       files={"PERSNLIZ.TXT": PERSONAL, "msg1": line * (size // len(line))})
        z.wait_for("Enter Choice:")
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        received = [0]
        stop = threading.Event()

        def far_end():  # reads everything at once: the writer never waits
            while not stop.is_set():
                try:
                    received[0] += len(z.line_read(timeout=0.1))
                except (OSError, TypeError):
                    return
        reader = threading.Thread(target=far_end, daemon=True)
        reader.start()
        self.addCleanup(reader.join, 5)
        self.addCleanup(stop.set)
        z.keys("F1")
        z.wait_until(lambda: "E" * 72 in self.rows(z, LOWER), 5, "the echo drawn while it goes out")
        os.kill(z.pid(), signal.SIGTERM)
        self.assertEqual(z.exit_status(timeout=5), 128 + signal.SIGTERM)
        self.assertLess(received[0], size, "ended before the file was sent")
        self.assertIn("zep: stopped by Terminated", z.screen())
        pane, fresh = z.tty_modes()
        self.assertEqual(pane, fresh, "the terminal's mode as a fresh one")


if __name__ == "__main__":
    unittest.main()
