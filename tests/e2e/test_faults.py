"""Faults the operator's station can throw at zep, and what must survive them: a full disk
under the capture file, a kill or a polite signal while capturing, the serial port
vanishing in either mode, the printer command dying mid-copy and the terminal shrinking."""

import os
import re
import select
import signal
import unittest

from harness import BINARY, PERSONAL, ZepTestCase, port_free
from station import Station, baudot

CURSOR = "\u263c"
UPPER, LOWER = slice(1, 18), slice(19, 24)


def sanitized(binary):
    try:
        with open(binary, "rb") as f:
            return b"__asan_init" in f.read()
    except FileNotFoundError:  # the tests are listed before the binary is built
        return False


def rows_of(z, part):
    return [r.replace(CURSOR, "").rstrip() for r in z.screen()[part]]


class FaultCase(ZepTestCase):
    def capture_under_limit(self, limit):
        """Receive mode capturing "CQ", in a run of zep under the shell's `limit` (ulimit)."""
        z = self.start()
        z.wait_for("Enter Choice:")
        z.restart("ulimit %s;" % limit)
        z.wait_for("Enter Choice:")
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        z.keys("F3")
        z.wait_for("fil on ", row=25)
        z.line_send(baudot("CQ"))
        return z

    def assertTerminalRestored(self, z):
        pane, fresh = z.tty_modes()
        self.assertEqual(pane, fresh, "the terminal's mode as a fresh one")


class FullDisk(FaultCase):
    def test_capture_on_a_full_disk_ends_with_the_report_and_every_file_closed(self):
        printer = self.printer_path()
        z = self.start(printer=printer)
        z.wait_for("Enter Choice:")
        z.keys("2")
        z.wait_for("Enter the new name")
        z.type("/DEV/FULL")  # Caps Lock is on since the menu
        z.keys("Enter")
        z.wait_for("Enter Choice:")
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        z.keys("F2", "F3")
        z.wait_for("prnt on \\F3:fil on ", row=25)
        z.line_send(baudot("Q"))
        self.assertEqual(z.exit_status(), 1)
        self.assertIn("zep: /dev/full: No space left on device", z.screen())
        self.assertEqual(self.read(printer), b"Q", "the printer had the character first")
        self.assertEqual(z.read_file("PERSNLIZ.TXT"), PERSONAL)
        self.assertTrue(port_free(z.port))
        self.assertTerminalRestored(z)


class OutOfMemory(FaultCase):
    @unittest.skipIf(sanitized(BINARY), "a sanitizer build cannot run under ulimit -v")
    def test_running_out_of_memory_is_an_orderly_failure(self):
        z = self.capture_under_limit("-v 12000")  # zep needs 2 MB; its receive buffer may grow to 16
        z.wait_until(lambda: b"CQ" in z.read_file("RECEIVE.TXT"), what="the capture's first bytes")
        z.keys("F10")
        z.wait_for("Enter Choice:")
        os.set_blocking(z.master, False)
        chunk = b"RYRYRYRYRY" * 6554
        while not z.dead():
            try:
                os.write(z.master, chunk)
            except BlockingIOError:
                select.select([], [z.master], [], 0.1)
        self.assertEqual(z.exit_status(), 1)
        self.assertIn("zep: out of memory", z.screen())
        self.assertEqual(z.read_file("RECEIVE.TXT"), b"CQ\x1a", "the capture closed with its mark")
        self.assertTrue(port_free(z.port))
        self.assertTerminalRestored(z)


class FileSizeLimit(FaultCase):
    def test_a_capture_past_the_limit_is_an_orderly_failure(self):
        z = self.capture_under_limit("-f 0")
        self.assertEqual(z.exit_status(), 1)
        self.assertIn("zep: RECEIVE.TXT: File too large", z.screen())
        self.assertTerminalRestored(z)


class Signals(FaultCase):
    def test_sigkill_loses_nothing_that_was_shown(self):
        z = self.receive(copies=["F3"])
        lines = ["LINE %02d" % i for i in range(60)]
        station = Station(z)
        station.send(baudot("".join(line + "\r\n" for line in lines)), 0.003)
        z.wait_for("LINE 20", timeout=10)
        shown = "\r\n".join(rows_of(z, UPPER)).strip("\r\n")
        os.kill(z.pid(), signal.SIGKILL)
        self.assertEqual(z.exit_status(), 128 + signal.SIGKILL)
        station.wait()
        captured = z.read_file("RECEIVE.TXT").decode()
        self.assertIn(shown, captured)
        self.assertTrue("".join(line + "\r\n" for line in lines).startswith(captured),
                        "the capture is the text as it came: %r" % captured[-40:])

    def stop_while_capturing(self, sig):
        printer = self.printer_path()
        z = self.receive(copies=["F2", "F3"], printer=printer)
        self.assertFalse(port_free(z.port), "zep holds the port")
        z.line_send(baudot("CQ DE W1AW"))
        z.wait_for("CQ DE W1AW", row=2)
        os.kill(z.pid(), sig)
        self.assertEqual(z.exit_status(), 128 + sig)
        self.assertEqual(z.read_file("RECEIVE.TXT"), b"CQ DE W1AW\x1a")
        self.assertEqual(self.read(printer), b"CQ DE W1AW")
        self.assertTrue(port_free(z.port), "the port is released")
        self.assertTerminalRestored(z)
        return z

    def test_hangup_closes_every_file_and_gives_everything_back(self):
        self.stop_while_capturing(signal.SIGHUP)

    def test_terminate_closes_every_file_and_says_why(self):
        z = self.stop_while_capturing(signal.SIGTERM)
        self.assertIn("zep: stopped by Terminated", z.screen())


class PortVanishes(FaultCase):
    def unplug(self, z):
        os.close(z.master)
        os.close(z.slave)
        z.master = z.slave = None

    def assertShownCalmly(self, z, part):
        message = "%s: Input/output error" % z.port
        z.wait_until(lambda: message in rows_of(z, part), 5, "the port's failure in its window")
        z.wait_until(lambda: z.bells() > self.bells, 3, "a beep")
        z.keys("F10")
        z.wait_for("Enter Choice:")
        z.keys("1")
        z.wait_for("Are you SURE")
        z.keys("y")
        self.assertEqual(z.exit_status(), 0)

    def test_in_receive_mode(self):
        z = self.receive()
        z.line_send(baudot("RYRY"))
        z.wait_for("RYRY", row=2)
        z.watch_bells()
        self.bells = z.bells()
        self.unplug(z)
        self.assertShownCalmly(z, UPPER)

    def test_in_transmit_mode_while_idle(self):
        z = self.start()
        z.wait_for("Enter Choice:")
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        self.assertEqual(z.line_read(count=8), bytes([31] * 8))
        z.watch_bells()
        self.bells = z.bells()
        self.unplug(z)  # no key: the loop must see it by itself
        self.assertShownCalmly(z, LOWER)

    def test_in_transmit_mode_mid_file(self):
        line = b"EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE\r\n"
        z = self.start(files={"PERSNLIZ.TXT": PERSONAL, "msg1": line * 2000})
        z.wait_for("Enter Choice:")
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        z.keys("F1")  # nobody reads the line: the file waits for room in the port's buffer
        z.wait_for("EEEE", row=21)
        z.watch_bells()
        self.bells = z.bells()
        self.unplug(z)
        message = "%s: Input/output error" % z.port
        # The rest of the file is echoed; the report comes after it, not scrolled away.
        z.wait_until(lambda: rows_of(z, LOWER)[-2:] == [message, ""], 10, "the report last")
        self.assertShownCalmly(z, LOWER)


class PrinterDies(FaultCase):
    def test_printer_command_dying_mid_copy_switches_the_copy_off(self):
        z = self.receive(copies=["F2"], printer="|head -c 5")
        z.watch_bells()
        bells = z.bells()
        z.line_send(baudot("HELLO"))
        z.wait_for("HELLO", row=2)
        z.wait_printer_command_ended()
        z.line_send(baudot(" WORLD"))
        z.wait_for("prnt off", row=25)
        z.wait_until(lambda: z.bells() > bells, 3, "a beep")
        z.line_send(baudot(" AGAIN"))
        z.wait_for("HELLO WORLD AGAIN", row=2)
        self.assertFalse(z.dead())


class TerminalSize(FaultCase):
    def test_shrunk_and_enlarged_with_the_screen_intact(self):
        z = self.receive()
        z.line_send(baudot("CQ CQ DE W1AW\r\nPSE K\r\n"))
        z.type("w1aw de kqzx")
        z.keys("Enter")
        z.wait_until(lambda: rows_of(z, UPPER)[:2] == ["CQ CQ DE W1AW", "PSE K"]
                     and rows_of(z, LOWER)[0] == "W1AW DE KQZX", 5, "text in both windows")

        def masked():
            rows = z.screen()
            return [re.sub(r"\d\d:\d\d:\d\d", "hh:mm:ss", rows[0])] + rows[1:]
        before = masked()
        z.resize(60, 20)
        z.wait_for("zep needs a terminal of at least 80x25", row=1)
        z.line_send(baudot("QRZ"))  # reception goes on meanwhile
        z.type("k")  # dropped: it would act unseen
        z.wait_line_taken()
        z.wait_keys_taken()
        z.resize(80, 25)
        expected = list(before)
        expected[3] = "QRZ" + CURSOR
        z.wait_until(lambda: masked() == expected, 5, "the screen back with the new text")


if __name__ == "__main__":
    unittest.main()
