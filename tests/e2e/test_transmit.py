import re
import time
import unittest

from harness import PERSONAL, ZepTestCase

IDLE_BAUDOT = bytes([31] * 8)
IDLE_ASCII = bytes([127] * 8)
CR_BAUDOT = bytes([2, 8, 31])
GLYPH = "\u263c"  # the lower window's cursor mark
CLOCK = re.compile(r"^\d\d:\d\d:\d\d   $")

FOX = "the quick brown fox jumped over the lazy dog's back"
FOX_BAUDOT = bytes([16, 20, 1, 4, 23, 7, 6, 14, 15, 4, 25, 10, 24, 19, 12, 4, 13, 24, 29, 4, 11, 7, 28, 22, 1,
                    9, 4, 24, 30, 1, 10, 4, 16, 20, 1, 4, 18, 3, 17, 21, 4, 9, 24, 26, 27, 11, 31, 5, 4, 25, 3,
                    14, 15])
DIGITS_BAUDOT = bytes([27, 23, 31, 28, 27, 19, 31, 28, 27, 1, 31, 28, 27, 10, 31, 28, 27, 16, 31, 28, 27, 21, 31,
                       28, 27, 7, 31, 28, 27, 6, 31, 28, 27, 24, 31, 28, 27, 22])
TEST_BAUDOT = CR_BAUDOT + FOX_BAUDOT + CR_BAUDOT + bytes([10, 21]) * 30 + CR_BAUDOT + DIGITS_BAUDOT
TEST_ASCII = ("\r\n" + FOX + "\r\n" + "U*" * 30 + "\r\n1m2m3m4m5m6m7m8m9m0").encode()


class Transmit(ZepTestCase):
    def enter_from_menu(self, **kwargs):
        z = self.start(**kwargs)
        self.assertMenu(z)
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        self.assertEqual(z.line_read(count=8), IDLE_BAUDOT)
        return z

    def lower(self, z):
        return [row.replace(GLYPH, "").rstrip() for row in z.screen()[19:24]]

    def test_baudot_keys_go_out_with_shifts_and_are_echoed(self):
        z = self.enter_from_menu()
        z.type("3a")  # Caps Lock, on since the menu, makes the a an A
        z.keys("Enter")
        self.assertEqual(z.line_read(), bytes([27, 1, 31, 3]) + CR_BAUDOT)
        z.type("%")
        z.keys("BSpace", "Down", "M-F1", "Home")  # Shift-F9 is the stop: test_line
        self.assertEqual(z.line_read(), b"")
        self.assertEqual(self.lower(z), ["3A", "", "", "", ""])
        row = z.row(19)
        self.assertEqual(row[:6], " 100B ")
        self.assertEqual(row[20:28], "TRANSMIT")
        self.assertRegex(row[48:59], CLOCK)

    def test_clock_on_the_divider_keeps_running(self):
        z = self.enter_from_menu()
        first = z.row(19)[48:56]
        z.wait_until(lambda: z.row(19)[48:56] != first, timeout=3, what="the clock to move")

    def test_message_files_test_text_and_empty_buffer(self):
        z = self.enter_from_menu(files={"PERSNLIZ.TXT": PERSONAL, "msg1": b"CQ\r\nDE\r\n"})
        z.keys("F1")
        self.assertEqual(z.line_read(), CR_BAUDOT + bytes([14, 23]) + CR_BAUDOT + bytes([9, 1]))
        z.keys("F3")  # no MSG3
        z.keys("F9")  # nothing typed ahead
        self.assertEqual(z.line_read(), b"")
        z.keys("F6")
        self.assertEqual(z.line_read(), TEST_BAUDOT)
        self.assertEqual(self.lower(z), [
            "CQ", "DE***Can't read file for MSG3***", FOX, "ry" * 30, "1m2m3m4m5m6m7m8m9m0"])

    def test_a_long_file_holds_the_keys_typed_meanwhile_and_the_clock(self):
        lines = 400
        text = b"EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE\r\n" * lines
        sent = (CR_BAUDOT + bytes([1] * 72)) * lines
        z = self.enter_from_menu(files={"PERSNLIZ.TXT": PERSONAL, "msg1": text})
        z.keys("F1")
        # Nobody reads the line, so the sender waits for room after the pty's buffer is full.
        z.wait_until(z.line_full, what="the line full")
        held = z.row(19)[48:56]
        z.type("t")
        z.keys("F10")
        # Until the wall clock ticked a while ago, time enough for a running clock to show it.
        z.wait_until(lambda: time.strftime("%H:%M:%S", time.localtime(time.time() - 0.3)) != held,
                     what="a tick of the wall clock")
        self.assertEqual(z.row(19)[48:56], held)
        # The kernel moves the line's bytes on between its buffers now and then, making room
        # for a moment until zep fills it again.
        z.wait_until(z.line_full, what="the line still full")
        self.assertIn("TRANSMIT", z.row(19))
        self.assertIn("EEEE", "".join(self.lower(z)))  # the echo so far is on the screen
        got = z.line_read(timeout=1.0)
        self.assertEqual(got, sent + bytes([16]))
        self.assertMenu(z)

    def test_ascii_from_receive_sends_the_type_ahead_and_returns(self):
        z = self.start()
        self.assertMenu(z)
        z.keys("Up")
        z.wait_for("RECEIVE", row=1)
        z.keys("M-F6")
        z.wait_for(" 300A", row=19)
        z.type("abc")
        z.keys("Enter")
        z.type("de")  # left unfinished: entering transmit mode completes it
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        self.assertEqual(z.line_read(count=8), IDLE_ASCII)
        self.assertEqual(self.lower(z)[:3], ["ABC", "DE", ""])
        z.keys("F9")
        self.assertEqual(z.line_read(), b"ABC\r\nDE\r\n")
        z.keys("F9")
        self.assertEqual(z.line_read(), b"")
        z.keys("F6")
        self.assertEqual(z.line_read(), TEST_ASCII)
        z.keys("Up")
        z.wait_for("RECEIVE", row=1)
        self.assertEqual(z.line_read(), b"")  # no idle run on leaving
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        self.assertEqual(z.line_read(count=8), IDLE_ASCII)  # a second entry sends it again
        z.type("h")
        z.keys("Enter", "F10")
        self.assertEqual(z.line_read(), b"H\r\n")
        self.assertMenu(z)


if __name__ == "__main__":
    unittest.main()
