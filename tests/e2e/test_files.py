"""The disk files of a Linux station: names that are no file at all (a FIFO, a device, a
folder), text files written by a Linux editor, typed paths that arrive in capitals, and a
capture file that holds a received Ctrl-Z."""

import os
import unittest

from harness import PERSONAL, ZepTestCase
from station import sent_baudot

GLYPH = "\u263c"
IDLE_BAUDOT = bytes([31] * 8)
CR_BAUDOT = bytes([2, 8, 31])


class FilesCase(ZepTestCase):
    def transmit(self, z):
        self.assertMenu(z)
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        self.assertEqual(z.line_read(count=8), IDLE_BAUDOT)

    def receive(self, z):
        z.wait_for("Enter Choice:")
        z.keys("Up")
        z.wait_for("F10:menu", row=25)

    def lower(self, z):
        return "".join(row.replace(GLYPH, "").rstrip() for row in z.screen()[19:24])

    def upper(self, z):
        return [row.replace(GLYPH, "").rstrip() for row in z.screen()[1:18]]


class NotAFile(FilesCase):
    """Each of these froze zep or ran it out of memory: now it is refused at once."""

    def test_a_message_file_that_is_no_file_cannot_be_read(self):
        z = self.start()
        os.mkfifo(z.path("msg1"))
        os.symlink("/dev/zero", z.path("msg2"))
        os.mkdir(z.path("MSG3"))
        self.transmit(z)
        z.keys("F1", "F2", "F3")
        shown = "".join("***Can't read file for %s***" % name for name in ("msg1", "msg2", "MSG3"))
        z.wait_until(lambda: self.lower(z) == shown, what="the three texts")
        self.assertEqual(z.line_read(), b"")
        z.type("e")  # transmit mode goes on: the key goes out and follows the texts
        self.assertEqual(z.line_read(count=1), bytes([1]))
        z.wait_until(lambda: self.lower(z) == shown + "E", what="the echo")

    def test_personal_data_in_a_fifo_is_not_present(self):
        z = self.start(files={})
        z.wait_for("Hit any key to continue")
        os.mkfifo(z.path("PERSNLIZ.TXT"))
        z.restart()
        rows = z.wait_for("Hit any key to continue")
        self.assertEqual(rows[:4], ["The file `PERSNLIZ.TXT' is not present",
                                    "Use menu option <5> to create this file", "",
                                    "Hit any key to continue"])
        z.keys("Enter")
        self.assertMenu(z)

    def test_capture_and_parameters_files_that_are_fifos_beep(self):
        z = self.start()
        os.mkfifo(z.path("RECEIVE.TXT"))
        os.mkfifo(z.path("PARMS.ARF"))
        self.receive(z)
        z.watch_bells()
        z.keys("F3")
        z.wait_until(lambda: z.bells() == 1, what="the capture's beep")
        self.assertIn("fil off", z.row(25))
        z.keys("M-F7")
        z.wait_until(lambda: z.bells() == 2, what="the load's beep")
        z.wait_for(" 110A", row=19)  # ASCII with the parameters it had
        z.keys("F1")
        z.wait_for("<cr> on ", row=25)  # the keys still work


class LinuxFiles(FilesCase):
    def test_a_message_file_with_lf_line_ends_goes_out_line_by_line(self):
        z = self.start(files={"PERSNLIZ.TXT": PERSONAL, "msg1": b"CQ\nDE\n", "msg2": b"CQ\nDE\r\n"})
        self.transmit(z)
        z.keys("F1")
        self.assertEqual(z.line_read(), CR_BAUDOT + bytes([14, 23]) + CR_BAUDOT + bytes([9, 1]))
        z.keys("F2")  # one CR: a DOS file, whose lone LF stays inside the line
        self.assertEqual(z.line_read(), CR_BAUDOT + bytes([14, 23, 9, 1]))

    def test_personal_data_with_lf_line_ends_is_loaded(self):
        z = self.start(files={"PERSNLIZ.TXT": b"CQ CQ DE KQZX\nKQZX\nUTC\n"})
        self.transmit(z)
        z.keys("F5")
        self.assertEqual(z.line_read(), sent_baudot(" KQZX ")[0])


class Names(FilesCase):
    def test_a_typed_path_in_capitals_finds_the_file(self):
        z = self.start(files={"PERSNLIZ.TXT": PERSONAL})
        os.mkdir(z.path("files"))
        with open(z.path("files/brag.txt"), "wb") as f:
            f.write(b"RIG\r\n")
        self.assertMenu(z)
        z.keys("3")
        z.wait_for("The current name is MSG3")
        z.type("files/brag.txt")  # arrives as FILES/BRAG.TXT
        z.keys("Enter")
        self.transmit(z)
        z.wait_for("FILES/BRAG.TXT", row=19)
        z.keys("F3")
        self.assertEqual(z.line_read(), sent_baudot("\rRIG")[0])
        self.assertEqual(sorted(os.listdir(z.path("files"))), ["brag.txt"])


class Capture(FilesCase):
    def test_a_received_ctrl_z_stays_in_the_capture_file(self):
        z = self.start()
        self.receive(z)
        z.keys("M-F6")
        z.wait_for(" 300A", row=19)
        # The line closes and opens again at the new speed: wait until it receives.
        z.wait_until(lambda: z.line_send(b".") or "." in "".join(self.upper(z)),
                     what="the line to receive")
        z.keys("F3")
        z.wait_for("fil on ", row=25)
        z.line_send(b"FIRST PART \x1a RECEIVED AFTER A CTRL-Z")
        z.wait_until(lambda: "AFTER A CTRL-Z" in "".join(self.upper(z)), what="the text")
        z.keys("F3")
        z.wait_for("fil off", row=25)
        z.keys("F3")
        z.wait_for("fil on ", row=25)
        z.line_send(b" SECOND")
        z.wait_until(lambda: "SECOND" in "".join(self.upper(z)), what="the second text")
        z.keys("F3")
        z.wait_for("fil off", row=25)
        self.assertEqual(z.read_file("RECEIVE.TXT"),
                         b"FIRST PART \x1a RECEIVED AFTER A CTRL-Z SECOND\x1a")


if __name__ == "__main__":
    unittest.main()
