"""The printer copy never holds up the program: a printer command that stops reading leaves
reception, the screen and the keys going, fails after its stuck limit, and is ended and reaped;
a printer that fails leaves the capture file whole; a working printer gets exactly its bytes."""

import os
import random
import signal
import time

from harness import ZepTestCase
from station import baudot

STUCK_LIMIT = 15.0  # the program's own figure: no test shortens it
LINE = "LINE %05d THE QUICK BROWN FOX\r\n"
LINES = 2500  # more than a pipe holds once the printer's LFs are added


def processes_with_argument(argument):
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        if argument.encode() in words:
            found.append(int(entry))
    return found


def gone(pid):
    return not os.path.exists("/proc/%d" % pid)


class PrinterCase(ZepTestCase):
    def receive(self, printer, copies=("F2", "F3")):
        """Receive mode in Baudot with the copies' keys pressed, counting bells from then on."""
        z = super().receive(copies, printer=printer)
        z.watch_bells()
        return z

    def stuck_printer(self):
        """A printer command that never reads: (its unique argument, the zep and its pid)."""
        argument = "1000.%06d" % random.randrange(10 ** 6)
        z = self.receive("|sleep %s" % argument)
        z.wait_until(lambda: processes_with_argument(argument), 5, "the printer command")
        pids = processes_with_argument(argument)
        self.assertEqual(len(pids), 1)
        pid = pids[0]
        self.addCleanup(lambda: gone(pid) or os.kill(pid, signal.SIGKILL))
        return argument, z, pid

    def send_lines(self, z, count=LINES, per_burst=25):
        """The lines, a burst at a time, each burst waited for on the screen."""
        text = "".join(LINE % i for i in range(1, count + 1))
        for first in range(1, count + 1, per_burst):
            last = min(first + per_burst - 1, count)
            z.line_send(baudot("".join(LINE % i for i in range(first, last + 1))))
            z.wait_for((LINE % last).strip(), timeout=3)
        return text.encode()

    def leave(self, z):
        z.keys("F10")
        z.wait_for("Enter Choice:")
        z.keys("1")
        z.wait_for("Are you SURE")
        z.keys("y")


class StuckCommand(PrinterCase):
    def test_reception_goes_on_and_the_stuck_printer_fails_and_is_reaped(self):
        argument, z, pid = self.stuck_printer()
        start = time.monotonic()
        text = self.send_lines(z)
        self.assertLess(time.monotonic() - start, STUCK_LIMIT, "reception held up")
        self.assertIn("prnt on ", z.row(25), "a printer that took some is not failed yet")
        # The keys and the screen go on while the printer takes nothing.
        z.type("ok")
        z.wait_for("OK", row=20)
        bells = z.bells()
        z.wait_for("prnt off", row=25, timeout=STUCK_LIMIT + 5)
        z.wait_until(lambda: z.bells() > bells, 3, "the failure's beep")
        z.wait_until(lambda: gone(pid), 10, "the command ended and reaped")
        z.line_send(baudot("AFTER\r\n"))
        z.wait_for("AFTER")
        self.leave(z)
        self.assertEqual(z.exit_status(), 0)
        self.assertEqual(z.read_file("RECEIVE.TXT"), text + b"AFTER\r\n\x1a")

    def test_exit_with_a_stuck_queue_fails_within_the_limit_and_ends_the_command(self):
        argument, z, pid = self.stuck_printer()
        text = self.send_lines(z)
        self.leave(z)  # the exit line cannot be written: unguarded, as before, but bounded
        self.assertEqual(z.exit_status(timeout=STUCK_LIMIT + 5), 1)
        self.assertIn("zep: lpt1: (|sleep %s): Connection timed out" % argument, z.screen())
        self.assertTrue(gone(pid), "the command is not left running")
        self.assertEqual(z.read_file("RECEIVE.TXT"), text + b"\x1a")

    def test_terminate_while_stuck_ends_at_once_with_the_command(self):
        argument, z, pid = self.stuck_printer()
        text = self.send_lines(z)
        start = time.monotonic()
        os.kill(z.pid(), signal.SIGTERM)
        self.assertEqual(z.exit_status(), 128 + signal.SIGTERM)
        self.assertLess(time.monotonic() - start, 2.0)
        self.assertTrue(gone(pid), "the command is not left running")
        self.assertEqual(z.read_file("RECEIVE.TXT"), text + b"\x1a")

    def test_exit_ends_a_command_that_ignores_the_end_of_its_input(self):
        argument, z, pid = self.stuck_printer()
        z.line_send(baudot("HI\r\n"))
        z.wait_for("HI", row=2)
        self.leave(z)
        self.assertEqual(z.exit_status(), 0)
        self.assertTrue(gone(pid), "the command is not left running")

    def test_switching_off_ends_the_command_and_reception_goes_on(self):
        argument, z, pid = self.stuck_printer()
        z.line_send(baudot("HI\r\n"))
        z.wait_for("HI", row=2)
        z.keys("F2")
        z.wait_for("prnt off", row=25)
        z.line_send(baudot("MORE\r\n"))
        z.wait_for("MORE", row=3)
        z.wait_until(lambda: gone(pid), 10, "the command ended and reaped")
        self.assertFalse(z.dead())


class FailingPrinter(PrinterCase):
    def test_full_device_fails_and_the_capture_keeps_every_character(self):
        z = self.receive("/dev/full")
        bells = z.bells()
        z.line_send(baudot("ABCDEFGHIJ"))
        z.wait_for("ABCDEFGHIJ", row=2)
        z.wait_for("prnt off", row=25)
        z.wait_until(lambda: z.bells() > bells, 3, "the failure's beep")
        z.line_send(baudot("K"))
        z.wait_for("ABCDEFGHIJK", row=2)
        self.leave(z)
        self.assertEqual(z.exit_status(), 0)
        self.assertEqual(z.read_file("RECEIVE.TXT"), b"ABCDEFGHIJK\x1a")


class WorkingPrinter(PrinterCase):
    def test_file_gets_exactly_the_bytes_of_the_output_rule(self):
        path = self.printer_path()
        z = self.receive(path)
        text = self.send_lines(z, count=400)
        self.leave(z)
        self.assertEqual(z.exit_status(), 0)
        printed = self.read(path)
        off_at = printed[len(text):]
        self.assertEqual(printed[:len(text)], text, "every line end as CR LF, nothing else added")
        self.assertRegex(off_at, rb"^\r\nOff at \d\d-\d\d-\d\d\d\d     \d\d:\d\d:\d\d\r\n$")
        self.assertEqual(z.read_file("RECEIVE.TXT"), text + b"\x1a")


if __name__ == "__main__":
    import unittest
    unittest.main()
