"""A whole contact with a station on the other side of the line: settings from the menu, a
Baudot call received at 60 wpm with capture and printer copies, a reply typed ahead, the
answer in transmit mode, then ASCII at 300 baud and at the special parameters, and the exit.
Every byte on the line, in the capture file and at the printer is checked, and the screen
at each step."""

import os
import re
import shutil
import tempfile
import time
import unittest

from harness import PERSONAL, ZepTestCase
from station import ASCII_300, ASCII_1200, BAUDOT_60WPM, LTRS, Station, baudot, sent_baudot

CURSOR = "\u263c"
DATE, TIME = r"\d\d-\d\d-\d{4}", r"\d\d:\d\d:\d\d"
RECEIVE_STATUS = r"^ {20}RECEIVE {5}%s {5}%s {8}RECEIVE\.TXT$" % (DATE, TIME)
RECEIVE_LEGEND = ("  F1: <cr> off\\F2:prnt on \\F3:fil on \\F4:unshft on \\F9S:dmp\\F10:menu"
                  "\\<\u2193>:xmit")
TRANSMIT_LEGEND = ("F1-F2:Msg1-2\\ F3:File\\ F4:CQ\\ F5:de\\ F6:Test\\ F7:dtg\\ F9:Bfr\\ F10:Menu\\ "
                   "\u2191:Recv")

CALL = "\r\nKQZX KQZX DE W1AW W1AW\r\nUR RST 599 599 K\r\n"
QSL = "KQZX DE W1AW QSL\r\n"
SIGNOFF = "73 ES GL SK\r\n"


def window(z, rows):
    return [r.replace(CURSOR, "").rstrip() for r in z.screen()[rows]]


def upper(z):
    return window(z, slice(1, 18))


def lower(z):
    return window(z, slice(19, 24))


def padded(rows, height):
    return rows + [""] * (height - len(rows))


def dtg_text():
    """The date-time group F7 would send now."""
    return time.strftime("%m-%d-%Y %H:%M") + " UTC... "


class Contact(ZepTestCase):
    def wait_windows(self, z, up, low, timeout=5.0):
        up, low = padded(up, 17), padded(low, 5)
        z.wait_until(lambda: upper(z) == up and lower(z) == low, timeout,
                     "windows %r / %r" % (up, low))

    def test_a_whole_contact(self):
        folder = tempfile.mkdtemp(prefix="zep-printer-")
        self.addCleanup(shutil.rmtree, folder, True)
        printer = os.path.join(folder, "lpt1.out")
        z = self.start(printer=printer)
        station = Station(z)
        self.assertMenu(z)

        # Settings: the special parameters (Caps Lock turns the typed "n" into "N") and the
        # header and trailer.
        z.keys("7")
        z.wait_for("<y/n>")
        z.keys("y")
        for reply, prompt in [("1200", "Speed"), ("n", "Parity"), ("8", "Data bits"), ("1", "Stop bits")]:
            z.wait_for(prompt)
            z.type(reply)
            z.keys("Enter")
        self.assertMenu(z)
        self.assertEqual(z.read_file("PARMS.ARF"), b"1200,N,8,1\r\n")
        z.keys("6")
        z.wait_for("Enter your header message:")
        z.type("w1aw de kqzx")
        z.keys("Enter")
        z.wait_for("Enter your trailer message:")
        z.type("73 sk")
        z.keys("Enter")
        self.assertMenu(z)

        # Receive at 60 wpm with both copies on; the reply is typed while the call arrives.
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        z.keys("M-F1")
        z.wait_for(" 60B", row=19)
        z.keys("F3", "F2")
        z.wait_for("prnt on \\F3:fil on ", row=25)
        station.send(bytes([LTRS]) + baudot(CALL), BAUDOT_60WPM)
        z.wait_for("KQZX KQZX", row=3)
        z.type("w1aw de kqzx")
        z.keys("Enter")
        z.type("ur 579")  # left unfinished: transmit mode closes it
        station.wait()
        call_rows = ["", "KQZX KQZX DE W1AW W1AW", "UR RST 599 599 K"]
        self.wait_windows(z, call_rows, ["W1AW DE KQZX", "UR 579"])
        rows = z.screen()
        self.assertRegex(rows[0], RECEIVE_STATUS)
        self.assertEqual(rows[18], " 60B")
        self.assertEqual(rows[24], RECEIVE_LEGEND)
        self.assertEqual(z.line_read(timeout=0.1), b"", "nothing sent while receiving")

        # Transmit: idle run and header, then the macros and typed text, each sent at once.
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        header, _ = sent_baudot("W1AW DE KQZX\r")
        self.assertEqual(z.line_read(), bytes([LTRS] * 8) + header)
        steps = [("F4", " CQ CQ DE KQZX "), ("F5", " KQZX "), ("F9", "W1AW DE KQZX\rUR 579\r")]
        figures = False
        for key, text in steps:
            z.keys(key)
            codes, figures = sent_baudot(text, figures)
            self.assertEqual(z.line_read(), codes, key)
        # F7's date and time are read at the key: the minute may turn meanwhile.
        candidates = {dtg_text()}
        z.keys("F7")
        sent = z.line_read()
        candidates.add(dtg_text())
        dtg = [text for text in candidates if sent_baudot(text, figures)[0] == sent]
        self.assertEqual(len(dtg), 1, "F7 sent %r" % sent)
        z.type("tnx 73")
        z.keys("Enter")
        self.assertEqual(z.line_read(), sent_baudot("TNX 73\r")[0])
        echo = ["W1AW DE KQZX", " CQ CQ DE KQZX  KQZX W1AW DE KQZX", "UR 579", dtg[0] + "TNX 73"]
        self.wait_windows(z, call_rows, echo + [""])
        rows = z.screen()
        self.assertRegex(rows[0], r"^ {63}RECEIVE\.TXT$")
        self.assertRegex(rows[18], r"^ 60B {16}TRANSMIT {5}%s {5}%s {7}MSG3$" % (DATE, TIME))
        self.assertEqual(rows[24], TRANSMIT_LEGEND)

        # Back to receive: the trailer, then nothing more.
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        self.assertEqual(z.line_read(), sent_baudot("73 SK\r")[0])
        self.wait_windows(z, call_rows, echo[1:] + ["73 SK", ""])
        rows = z.screen()
        self.assertRegex(rows[0], RECEIVE_STATUS)
        self.assertEqual(rows[18], " 60B" + " " * 59 + "MSG3")
        self.assertEqual(rows[24], RECEIVE_LEGEND)

        # ASCII at 300 baud, then at PARMS.ARF's 1200 baud.
        z.keys("M-F6")
        z.wait_for(" 300A", row=19)
        station.send(QSL.encode(), ASCII_300)
        station.wait()
        self.wait_windows(z, call_rows + ["KQZX DE W1AW QSL"], echo[1:] + ["73 SK", ""])
        z.keys("M-F7")
        z.wait_for("1200A", row=19)
        station.send(SIGNOFF.encode(), ASCII_1200)
        station.wait()
        received = call_rows + ["KQZX DE W1AW QSL", "73 ES GL SK"]
        self.wait_windows(z, received, echo[1:] + ["73 SK", ""])
        self.assertEqual(z.screen()[18], "1200A" + " " * 58 + "MSG3")
        self.assertEqual(z.line_read(timeout=0.1), b"")

        # Leave through the menu: the copies end, the printer with its "Off at" line.
        z.keys("F10")
        self.assertMenu(z)
        z.keys("1")
        z.wait_for("Are you SURE?????  <y/n>")
        z.keys("y")
        self.assertEqual(z.exit_status(), 0)
        text = (CALL.replace("\r\n", "\n") + QSL.replace("\r\n", "\n") + SIGNOFF.replace("\r\n", "\n"))
        self.assertEqual(z.read_file("RECEIVE.TXT"), text.replace("\n", "\r\n").encode() + b"\x1a")
        with open(printer, "rb") as f:
            printed = f.read()
        self.assertRegex(printed, re.compile(re.escape(text.replace("\n", "\r\n").encode()) +
                                             rb"\r\nOff at %s {5}%s\r\n\Z" % (DATE.encode(), TIME.encode())))
        self.assertEqual(z.read_file("PERSNLIZ.TXT"), PERSONAL)


if __name__ == "__main__":
    unittest.main()
