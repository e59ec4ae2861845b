"""Receive mode end to end: text arriving in both codes, the windows, the four toggles and
their indicators, the capture file and printer bytes, the type-ahead buffer, Alt-F10 and menu
visits. (Bursts, long menu visits and the port at start-up: test_line.)"""

import os
import re
import unittest

from harness import ZepTestCase
from station import FIGS, LTRS, baudot


def cells(row):
    """(character, blinking) for each column of a row captured with its attributes."""
    out, blink, i = [], False, 0
    while i < len(row):
        if row[i] == "\x1b":
            end = row.index("m", i)
            for p in (row[i + 2:end] or "0").split(";"):
                if p in ("0", "25"):
                    blink = False
                elif p == "5":
                    blink = True
            i = end + 1
        else:
            out.append((row[i], blink))
            i += 1
    return out


UPPER = slice(1, 18)   # rows 2 to 18
LOWER = slice(19, 24)  # rows 20 to 24
CURSOR = "\u263c"      # the window cursor glyph
CLOCK = re.compile(r"\d\d-\d\d-\d{4}     \d\d:\d\d:\d\d")


class ReceiveCase(ZepTestCase):
    def receive(self, **kwargs):
        """Receive mode in Baudot, as after start-up."""
        z = self.start(**kwargs)
        z.wait_for("Enter Choice:")
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        return z

    def receive_ascii(self, **kwargs):
        """Receive mode in ASCII at 300 baud, with clean windows."""
        z = self.receive(**kwargs)
        z.keys("M-F10")
        z.keys("M-F6")
        z.wait_for(" 300A", row=19)
        self.wait_line_open(z)
        return z

    def wait_line_open(self, z):
        """Until zep takes what arrives: the open flushes what came before it. A probe is
        sent until one shows, then rubbed out."""
        sent = 0
        while "X" not in self.upper(z)[0]:
            if sent == 20:
                raise AssertionError("no probe shown:\n%s" % "\n".join(z.screen()))
            z.line_send(b"X")
            sent += 1
            z.wait_line_taken()
            try:  # taken, or flushed: then it never shows
                z.wait_until(lambda: "X" in self.upper(z)[0], 0.5)
            except AssertionError:
                pass
        z.line_send(b"\b" * sent)  # a backspace at the window's left edge does nothing
        self.wait_upper(z, [""] * 17)

    def typed(self, z, text):
        """Types the text as it is to arrive: Caps Lock is on since the menu."""
        z.type(text.swapcase())

    def wait_upper(self, z, rows, timeout=5.0):
        """Waits until the upper window shows the rows (cursor glyphs removed)."""
        rows = rows + [""] * (17 - len(rows))
        z.wait_until(lambda: self.upper(z) == rows, timeout, "upper window %r" % rows)

    def upper(self, z):
        return [r.replace(CURSOR, "").rstrip() for r in z.screen()[UPPER]]

    def lower(self, z):
        return [r.replace(CURSOR, "").rstrip() for r in z.screen()[LOWER]]


class Screen(ReceiveCase):
    def test_receive_screen_and_clock(self):
        z = self.receive()
        rows = z.screen()
        self.assertRegex(rows[0], r"^ {20}RECEIVE {5}" + CLOCK.pattern + r" {8}RECEIVE\.TXT$")
        self.assertEqual(rows[18], " 100B")
        self.assertEqual(rows[24], "  F1: <cr> off\\F2:prnt off\\F3:fil off\\F4:unshft on \\F9S:dmp"
                                   "\\F10:menu\\<\u2193>:xmit")
        self.assertFalse(any(b for _, b in cells(z.screen(attributes=True)[24])), "nothing blinks")
        # A pty has no line rate: nothing is said of the nearest whole rate.
        self.assertEqual(rows[1], "")
        # The clock goes on while nothing arrives.
        first = z.row(1)[47:55]
        z.wait_until(lambda: z.row(1)[47:55] != first, 3, "the clock to move")

    def test_toggles_and_their_indicators(self):
        z = self.receive(printer=self.printer_path())
        columns = {"F1": 11, "F2": 23, "F3": 34, "F4": 48}  # 0-based
        start = {"F1": "off", "F2": "off", "F3": "off", "F4": "on "}
        other = {"F1": "on ", "F2": "on ", "F3": "on ", "F4": "off"}
        for key in ["F1", "F2", "F3", "F4"]:
            with self.subTest(key=key):
                c = columns[key]
                z.keys(key)
                z.wait_until(lambda: z.screen()[24][c:c + 3] == other[key], 3, key)
                row = cells(z.screen(attributes=True)[24])
                self.assertEqual("".join(ch for ch, _ in row[c:c + 3]), other[key])
                self.assertTrue(all(b for _, b in row[c:c + 3]), "%s blinks" % key)
                self.assertFalse(any(b for _, b in row[:c] + row[c + 3:]), "only its indicator")
                z.keys(key)
                z.wait_until(lambda: z.screen()[24][c:c + 3] == start[key], 3, key)
                self.assertFalse(any(b for _, b in cells(z.screen(attributes=True)[24])))

    def test_other_keys_do_nothing(self):
        z = self.receive_ascii()
        self.typed(z, "AB")
        before = z.screen()
        for key in ["F5", "F6", "F7", "F8", "F9", "Up", "M-F8", "M-F9", "Left", "PageUp"]:
            z.keys(key)
        z.line_send(b"END")
        self.wait_upper(z, ["END"])
        after = z.screen()
        self.assertEqual(after[2:], before[2:], "nothing but the received text changed")
        self.assertEqual(self.lower(z)[0], "AB")


class Text(ReceiveCase):
    def test_baudot_text_with_shifts(self):
        z = self.receive()
        z.line_send(baudot("RYRY DE KQZX 599 73\r\nQTH IS 40.5N\r\n"))
        # A shift code, code 0 and a byte above 31 show nothing.
        z.line_send(bytes([0, FIGS, LTRS, 32, 200]) + baudot("OK"))
        self.wait_upper(z, ["RYRY DE KQZX 599 73", "QTH IS 40.5N", "OK"])

    def test_unshift_on_space(self):
        z = self.receive()
        # FIGS 1, space, then code 23 again: letters after the space while unshift is on.
        z.line_send(bytes([FIGS, 23, 4, 23]))
        self.wait_upper(z, ["1 Q"])
        z.keys("F4")
        z.wait_for("unshft off", row=25)
        z.line_send(bytes([2, FIGS, 23, 4, 23]))
        self.wait_upper(z, ["1 Q", "1 1"])

    def test_ascii_text_drops_del_and_high_bytes(self):
        z = self.receive_ascii()
        z.line_send(b"Hello, \x7fworld\xc1\xff!\x07\r\n")
        self.wait_upper(z, ["Hello, world!\u2022"])

    def test_upper_window_wraps_and_scrolls_while_lower_keeps_its_text(self):
        z = self.receive_ascii()
        self.typed(z, "REPLY")
        z.keys("Enter")
        self.typed(z, "MORE")
        lines = ["LINE %02d" % i for i in range(30)]
        long_line = "".join(chr(ord("a") + i % 26) for i in range(100))
        z.line_send(("\r\n".join(lines) + "\r\n" + long_line).encode())
        expected = lines[-15:] + [long_line[:80], long_line[80:]]
        self.wait_upper(z, expected)
        self.assertEqual(self.lower(z), ["REPLY", "MORE", "", "", ""])
        self.assertEqual(z.screen()[18], " 300A")
        self.assertIn("RECEIVE", z.row(1))

    def test_cr_handling_in_the_window(self):
        z = self.receive_ascii()
        z.line_send(b"AB\r\nC\rD\nE")
        self.wait_upper(z, ["AB", "CD", "E"])
        z.keys("F1")
        z.wait_for("<cr> on ", row=25)
        z.line_send(b"\r\nF\rG")
        self.wait_upper(z, ["AB", "CD", "E", "", "F", "G"])


class Capture(ReceiveCase):
    def test_two_captures_with_both_cr_rules_make_one_text(self):
        z = self.receive_ascii(files={"PERSNLIZ.TXT": b"CQ\r\nDE\r\nUTC\r\n"})
        z.keys("F3")
        z.wait_for("fil on ", row=25)
        z.line_send(b"AB\r\nC\rD\nE")
        self.wait_upper(z, ["AB", "CD", "E"])
        self.assertEqual(z.read_file("RECEIVE.TXT"), b"AB\r\nCD\r\nE", "written through at once")
        z.keys("F3")
        z.wait_for("fil off", row=25)
        self.assertEqual(z.read_file("RECEIVE.TXT"), b"AB\r\nCD\r\nE\x1a")
        # Received while capture is off: not in the file.
        z.line_send(b"-")
        self.wait_upper(z, ["AB", "CD", "E-"])
        z.keys("F1", "F3")
        z.wait_for("fil on ", row=25)
        z.wait_for("<cr> on ", row=25)
        z.line_send(b"\r\nF\rG\n")
        self.wait_upper(z, ["AB", "CD", "E-", "", "F", "G", ""])
        z.keys("F3")
        z.wait_for("fil off", row=25)
        self.assertEqual(z.read_file("RECEIVE.TXT"), b"AB\r\nCD\r\nE\r\nF\rG\n\x1a")

    def test_capture_file_that_cannot_be_opened(self):
        z = self.receive_ascii()
        os.mkdir(z.path("RECEIVE.TXT"))  # a folder in the way
        z.keys("F3")
        z.line_send(b"X")
        self.wait_upper(z, ["X"])
        self.assertIn("fil off", z.row(25))
        self.assertFalse(z.dead())

    def test_menu_visit_and_exit_keep_the_capture_going(self):
        z = self.receive_ascii()
        z.keys("F3")
        z.wait_for("fil on ", row=25)
        z.line_send(b"ONE ")
        self.wait_upper(z, ["ONE"])
        z.keys("F10")
        z.wait_for("Enter Choice:")
        z.line_send(b"TWO")
        z.wait_line_taken()
        z.keys("Up")
        self.wait_upper(z, ["ONE TWO"])
        self.assertIn("fil on ", z.row(25))
        z.keys("F10")
        z.wait_for("Enter Choice:")
        z.keys("1")
        z.wait_for("Are you SURE")
        z.keys("y")
        self.assertEqual(z.exit_status(), 0)
        self.assertEqual(z.read_file("RECEIVE.TXT"), b"ONE TWO\x1a")


class Printer(ReceiveCase):
    def test_printer_bytes_with_both_cr_rules(self):
        path = self.printer_path()
        z = self.receive_ascii(printer=path)
        z.keys("F2")
        z.wait_for("prnt on ", row=25)
        z.line_send(b"AB\r\nC\rD\nE")
        self.wait_upper(z, ["AB", "CD", "E"])
        z.keys("F1")
        z.wait_for("<cr> on ", row=25)
        z.line_send(b"\r\nF")
        self.wait_upper(z, ["AB", "CD", "E", "", "F"])
        z.keys("F2")
        z.wait_for("prnt off", row=25)
        self.assertEqual(self.read(path), b"AB\r\nCD\r\nE\r\n\nF\r\n")

    def test_printer_command_that_ends(self):
        z = self.receive_ascii(printer="|false")
        z.keys("F2")
        z.wait_for("prnt on ", row=25)
        z.wait_printer_command_ended()
        z.line_send(b"A")
        z.wait_for("prnt off", row=25)
        z.line_send(b"B")
        self.wait_upper(z, ["AB"])
        self.assertFalse(z.dead())

    def test_printer_that_fails_while_switched_off_ends_the_program(self):
        z = self.receive_ascii(printer="|false")
        z.keys("F2")
        z.wait_for("prnt on ", row=25)
        z.wait_printer_command_ended()
        z.keys("F2")  # its closing CR cannot be written: no guard covers it
        self.assertNotEqual(z.exit_status(), 0)
        self.assertIn("zep: lpt1: (|false): Broken pipe", "\n".join(z.screen()))

    def test_printer_command_that_does_not_start_says_why_once(self):
        z = self.receive_ascii(printer="|no-such-printer-command")
        z.watch_bells()
        z.keys("F2")
        z.line_send(b"A")
        self.wait_upper(z, ["Printer |no-such-printer-command: No such file or directory", "A"])
        self.assertIn("prnt off", z.row(25))
        self.assertEqual(z.bells(), 1)
        self.assertFalse(z.dead())


class TypeAhead(ReceiveCase):
    def test_typing_backspace_and_line_ends(self):
        z = self.receive_ascii()
        z.type("hi")  # Caps Lock is on since the menu
        z.keys("Enter")
        self.typed(z, "AB")
        z.keys("BSpace")
        self.typed(z, "C")
        z.keys("C-j")
        self.typed(z, "D")
        z.wait_until(lambda: self.lower(z) == ["HI", "AC", "D", "", ""], 3, "the echo")

    def test_eightieth_character_begins_the_next_line(self):
        z = self.receive_ascii()
        self.typed(z, "x" * 79 + "YZ")
        z.wait_until(lambda: self.lower(z)[:2] == ["x" * 79, "YZ"], 3, "the echo")

    def test_shift_f9_dumps_the_buffer(self):
        z = self.receive_ascii()
        self.typed(z, "ONE")
        z.keys("Enter")
        self.typed(z, "TW")
        z.keys("S-F9")
        self.typed(z, "N")
        z.wait_until(lambda: self.lower(z)[:3] == ["ONE", "TW*** buffer dumped ***", "N"], 3, "the dump")

    def test_full_buffer_takes_no_more(self):
        z = self.receive_ascii()
        for i in range(50):
            self.typed(z, "L%d\r" % i)
        z.wait_until(lambda: self.lower(z)[3:] == ["L49", ""], 5, "50 lines")
        self.typed(z, "MORE")
        z.keys("Enter")
        z.line_send(b"!")
        self.wait_upper(z, ["!"])
        self.assertEqual(self.lower(z)[3:], ["L49", ""])
        z.keys("S-F9")
        self.typed(z, "AGAIN")
        z.wait_until(lambda: self.lower(z)[3:] == ["*** buffer dumped ***", "AGAIN"], 3, "typing again")


class ModesAndBuffer(ReceiveCase):
    def test_alt_f10_clears_and_reception_goes_on(self):
        z = self.receive_ascii()
        self.typed(z, "TYPED")
        z.line_send(b"RECEIVED")
        self.wait_upper(z, ["RECEIVED"])
        z.keys("F1")
        z.wait_for("<cr> on ", row=25)
        z.keys("M-F10")
        self.wait_upper(z, [])
        self.assertEqual(self.lower(z), [""] * 5)
        rows = z.screen()
        self.assertIn("RECEIVE", rows[0])
        self.assertEqual(rows[18], " 300A")
        self.assertIn("<cr> on ", rows[24])
        z.line_send(b"AFTER")
        self.wait_upper(z, ["AFTER"])

    def test_speed_key_changes_the_label_and_reopens(self):
        z = self.receive_ascii()
        z.keys("M-F2")
        z.wait_for(" 75B", row=19)
        z.line_send(baudot("TEST"))
        z.wait_until(lambda: "TEST" in "".join(self.upper(z)), 3, "Baudot text")
        z.keys("M-F4")
        z.wait_for(" 110A", row=19)
        self.assertEqual(z.row(19), " 110A")

    def test_alt_f7_takes_the_special_parameters(self):
        z = self.receive(files={"PERSNLIZ.TXT": b"CQ\r\nDE\r\nUTC\r\n", "PARMS.ARF": b"1200,N,8,1\r\n"})
        z.keys("M-F7")
        z.wait_for("1200A", row=19)
        z.line_send(b"FAST")
        z.wait_until(lambda: "FAST" in "".join(self.upper(z)), 3, "text at 1200 baud")

    def test_characters_arriving_in_the_menu_are_shown_afterwards(self):
        z = self.receive_ascii()
        z.line_send(b"BEFORE ")
        self.wait_upper(z, ["BEFORE"])
        z.keys("F10")
        z.wait_for("Enter Choice:")
        z.line_send(b"DURING")
        z.wait_line_taken()
        self.assertNotIn("DURING", "\n".join(z.screen()))
        z.keys("Up")
        self.wait_upper(z, ["BEFORE DURING"])

    def test_down_arrow_leaves_receive_mode(self):
        z = self.receive_ascii()
        z.keys("Down")
        z.wait_until(lambda: "F10:menu" not in z.row(25), 5, "receive mode left")
        self.assertFalse(z.dead())


if __name__ == "__main__":
    unittest.main()
