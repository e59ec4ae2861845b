import os
import termios
import unittest

from harness import PERSONAL, ZepTestCase

# The menu turns Caps Lock on: letters typed in lower case arrive as capitals.

RENAME_PROMPT = "Enter the new name or \\cr\\ to leave name:  "
# A limit of 0 blocks on the size of written files: every write to a disk file fails
# (SIGXFSZ ignored, so the write returns an error), for root as for anyone else.
NO_FILE_WRITES = "trap '' XFSZ; ulimit -f 0;"

# Baudot codes.
R, Y, S, K = b"\x0a", b"\x15", b"\x05", b"\x0f"


class LineEntry(ZepTestCase):
    def test_editing_keys_from_the_terminal(self):
        z = self.start()
        self.assertMenu(z)
        z.keys("4")
        z.wait_for("Enter temporary message")
        z.type("wrld")
        z.keys("Left", "Left", "Left", "IC")
        z.type("o")
        z.wait_for("WORLD", row=3)
        self.assertEqual(z.cursor(), (2, 2))
        z.keys("End", "BSpace", "BSpace", "Home", "DC")
        z.wait_until(lambda: z.row(3) == "OR", what="OR")
        z.keys("Escape")
        z.wait_until(lambda: z.row(3) == "", what="line erased")
        self.assertEqual(z.cursor(), (2, 0))
        z.type("x")
        z.keys("Enter")
        self.assertMenu(z)


class RenameFiles(ZepTestCase):
    def test_receive_file_name_on_the_status_bar(self):
        z = self.start()
        self.assertMenu(z)
        z.keys("2")
        rows = z.wait_for("Enter the new name")
        self.assertEqual(rows[:4], ["", "", "The current name is RECEIVE.TXT", RENAME_PROMPT.rstrip()])
        z.type("  log.txt  ")
        z.keys("Enter")
        self.assertMenu(z)
        z.keys("Up")
        z.wait_for("LOG.TXT", row=1)
        self.assertEqual(z.row(1)[63:], "LOG.TXT")

        # Enter alone keeps it.
        z.keys("F10")
        self.assertMenu(z)
        z.keys("2")
        z.wait_for("The current name is LOG.TXT")
        z.keys("Enter")
        self.assertMenu(z)

    def test_transmit_file_name_with_a_comma_needs_quotes(self):
        z = self.start()
        self.assertMenu(z)
        z.keys("3")
        z.wait_for("The current name is MSG3")
        z.type("a,b")
        z.keys("Enter")
        rows = z.wait_for("?Redo from start")
        self.assertEqual(rows[3:6], [RENAME_PROMPT + "A,B", "?Redo from start", RENAME_PROMPT.rstrip()])
        z.type('"a,b"')
        z.keys("Enter")
        self.assertMenu(z)
        z.keys("Down")
        z.wait_for("A,B", row=19)
        self.assertEqual(z.row(19)[63:66], "A,B")


class TemporaryMessage(ZepTestCase):
    def test_sent_by_f8_as_typed(self):
        z = self.start()
        self.assertMenu(z)
        z.keys("4")
        rows = z.wait_for("Enter temporary message")
        self.assertEqual(rows[:2], ["", "Enter temporary message to be transmitted by <F8> key"])
        z.type("  ry, ry  ")
        z.keys("Enter")
        self.assertMenu(z)
        z.keys("Down")
        z.wait_for("F10:Menu", row=25)
        z.line_read()
        z.keys("F8")
        z.wait_for("  RY, RY  \u263c")
        sent = z.line_read()
        self.assertIn(R + Y, sent)


class Personalize(ZepTestCase):
    def test_file_written_and_read_at_the_next_start(self):
        z = self.start(files={})
        z.wait_for("Hit any key to continue")
        z.keys("x")
        self.assertMenu(z)
        z.keys("5")
        rows = z.wait_for("Do you wish to continue?")
        self.assertEqual(rows[:5], [
            "This routine allows you to store your personalized `CQ' and `de' messages",
            "in the file PERSNLIZ.TXT which is loaded each time the program is loaded.",
            "If PERSNLIZ.TXT already exists it will be destroyed.",
            "",
            "Do you wish to continue? <y/n>",
        ])
        z.keys("y")
        z.wait_for("Enter your `CQ' message .. end with <cr>")
        z.type("cq cq, de kqzx")
        z.keys("Enter")
        z.wait_for("?Redo from start")
        z.type('"cq cq, de kqzx"')
        z.keys("Enter")
        z.wait_for("Enter your `de' message .. end with <cr>")
        z.type("  kqzx  ")
        z.keys("Enter")
        rows = z.wait_for("Examples")
        self.assertEqual(rows[5:13], [
            "Enter your `CQ' message .. end with <cr>",
            "CQ CQ, DE KQZX",
            "?Redo from start",
            '"CQ CQ, DE KQZX"',
            "Enter your `de' message .. end with <cr>",
            "  KQZX",
            "Enter the time zone to which your DOS clock is set",
            "Examples ... PDST, EST, UTC ... then <cr>",
        ])
        z.type("utc")
        z.keys("Enter")
        self.assertMenu(z)
        self.assertEqual(z.read_file("PERSNLIZ.TXT"), b"CQ CQ, DE KQZX\r\nKQZX\r\nUTC\r\n")

        z.keys("1")
        z.wait_for("Are you SURE")
        z.keys("y")
        self.assertEqual(z.exit_status(), 0)
        z.restart()
        self.assertMenu(z)  # no notice: the file is there
        z.keys("Down")
        z.wait_for("F10:Menu", row=25)
        z.keys("F4")
        z.wait_for("CQ CQ, DE KQZX")

    def test_answer_other_than_yes_changes_nothing(self):
        z = self.start()
        self.assertMenu(z)
        z.keys("5")
        z.wait_for("Do you wish to continue?")
        z.keys("n")
        self.assertMenu(z)
        self.assertEqual(z.read_file("PERSNLIZ.TXT"), PERSONAL)

    def test_write_failure_ends_the_program_and_keeps_the_old_file(self):
        z = self.start()
        z.restart(NO_FILE_WRITES)
        self.assertMenu(z)
        z.keys("5")
        z.wait_for("Do you wish to continue?")
        z.keys("y")
        for answer in ["new cq", "new de", "est"]:
            z.type(answer)
            z.keys("Enter")
        self.assertEqual(z.exit_status(), 1)
        z.wait_for("zep: PERSNLIZ.TXT: File too large")
        self.assertEqual(z.read_file("PERSNLIZ.TXT"), PERSONAL)
        self.assertEqual([n for n in os.listdir(z.folder) if "PERSNLIZ" in n], ["PERSNLIZ.TXT"])


class HeaderAndTrailer(ZepTestCase):
    def test_sent_on_entering_and_leaving_transmit_mode(self):
        z = self.start()
        self.assertMenu(z)
        z.keys("6")
        rows = z.wait_for("Enter your header message:")
        self.assertEqual(rows[:2], ["The header message will be transmitted when entering transmit mode",
                                    "Enter your header message:"])
        z.type("ryry")
        z.keys("Enter")
        rows = z.wait_for("Enter your trailer message:")
        self.assertEqual(rows[2:5], ["RYRY",
                                     "The trailer message will be transmitted when leaving transmit mode",
                                     "Enter your trailer message:"])
        z.type("sk")
        z.keys("Enter")
        self.assertMenu(z)
        z.keys("Down")
        z.wait_for("F10:Menu", row=25)
        z.wait_for("RYRY")
        self.assertIn(R + Y + R + Y, z.line_read())
        z.keys("F10")
        self.assertMenu(z)
        self.assertIn(S + K, z.line_read())


class SpecialParameters(ZepTestCase):
    def ask(self, z, answers):
        z.keys("7")
        rows = z.wait_for("Do you wish to generate")
        self.assertEqual(rows[:8], [
            "",
            "Note ... the embedded parameters are mark parity, 7 data bits,",
            "2 stop bits for 110 baud and 1 stop bit for 150 and 300. Special parameters",
            "may be entered from the file PARMS.ARF. See page 4-195 of the KELDA manual.",
            "Entries are NOT checked and illegal entries will give unpredictable results.",
            "If PARMS.ARF already exists it will be destroyed.",
            "Do you wish to generate the file PARMS.ARF? <y/n>",
            "",
        ])
        z.keys("y")
        for prompt, answer in zip(["Speed (75,110,150,300,600,1200) ? ", "Parity (S,O,M,E,N) ? ",
                                   "Data bits (7 or 8) ? ", "Stop bits (1 or 2) ? "], answers):
            z.wait_for(prompt.rstrip())
            z.type(answer)
            z.keys("Enter")

    def test_written_then_loaded_by_alt_f7(self):
        z = self.start()
        self.assertMenu(z)
        self.ask(z, ["  1200  ", "n", "8", "1"])
        self.assertMenu(z)
        self.assertEqual(z.read_file("PARMS.ARF"), b"1200,N,8,1\r\n")

        z.keys("Up")
        z.wait_for("100B", row=19)
        z.keys("M-F7")
        z.wait_for("1200A", row=19)
        self.assertEqual(z.row(19)[:5], "1200A")
        z.wait_until(lambda: termios.tcgetattr(z.slave)[4] == termios.B1200, what="the line at 1200")
        cflag = termios.tcgetattr(z.slave)[2]
        self.assertEqual(cflag & termios.CSIZE, termios.CS8)
        self.assertFalse(cflag & termios.PARENB)
        self.assertFalse(cflag & termios.CSTOPB)

    def test_other_key_keeps_the_old_file(self):
        z = self.start(files={"PERSNLIZ.TXT": PERSONAL, "PARMS.ARF": b"300,E,7,1\r\n"})
        self.assertMenu(z)
        z.keys("7")
        z.wait_for("Do you wish to generate")
        z.keys("Enter")
        self.assertMenu(z)
        self.assertEqual(z.read_file("PARMS.ARF"), b"300,E,7,1\r\n")
        # The hand-written file loads with its speed padded.
        z.keys("Up")
        z.wait_for("100B", row=19)
        z.keys("M-F7")
        z.wait_for(" 300A", row=19)

    def test_write_failure_keeps_the_old_file(self):
        z = self.start(files={"PERSNLIZ.TXT": PERSONAL, "PARMS.ARF": b"300,E,7,1\r\n"})
        z.restart(NO_FILE_WRITES)
        self.assertMenu(z)
        self.ask(z, ["1200", "n", "8", "1"])
        rows = z.wait_for("Hit any key")
        self.assertEqual(rows[7:9], ["CAN'T OPEN `PARMS.ARF'", "Hit any key"])
        z.keys("x")
        self.assertMenu(z)
        self.assertEqual(z.read_file("PARMS.ARF"), b"300,E,7,1\r\n")
        self.assertEqual([n for n in os.listdir(z.folder) if "PARMS" in n], ["PARMS.ARF"])


if __name__ == "__main__":
    unittest.main()
