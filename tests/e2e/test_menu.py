import os
import re
import signal
import unittest

from harness import MENU, ZepTestCase

OFF_AT = re.compile(r"^Off at \d\d-\d\d-\d{4}    \d\d:\d\d:\d\d$")


class StartUp(ZepTestCase):
    def test_missing_personal_file_shows_notice_until_any_key(self):
        z = self.start(files={})
        rows = z.wait_for("Hit any key to continue")
        self.assertEqual(rows[:5], [
            "The file `PERSNLIZ.TXT' is not present",
            "Use menu option <5> to create this file",
            "",
            "Hit any key to continue",
            "",
        ])
        z.keys("F1")  # an extended key is consumed like any other
        self.assertMenu(z)

    def test_personal_file_with_two_lines_shows_notice(self):
        z = self.start(files={"PERSNLIZ.TXT": b"CQ\r\nDE\r\n"})
        z.wait_for("Hit any key to continue")
        z.keys("x")
        self.assertMenu(z)

    def test_personal_file_goes_straight_to_menu(self):
        z = self.start()
        self.assertMenu(z)


class Menu(ZepTestCase):
    def test_keys_that_select_nothing_redraw_the_menu(self):
        z = self.start()
        self.assertMenu(z)
        for key in ["8", "9", "0", "a", "Space", "F1", "Left", "Home"]:
            with self.subTest(key=key):
                z.keys(key)
                self.assertMenu(z)

    def test_exit_question_answered_no_returns_to_menu(self):
        z = self.start()
        # F11 and F12 too: elsewhere they redraw and toggle Caps Lock, here they are answers.
        for answer in ["n", "Enter", "F10", "Up", "F11", "F12"]:
            with self.subTest(answer=answer):
                self.assertMenu(z)
                z.keys("1")
                rows = z.wait_for("Are you SURE")
                self.assertEqual(rows[0:2], ["", ""])
                self.assertRegex(rows[2], OFF_AT)
                self.assertEqual(rows[3:6], ["", "", "Are you SURE?????  <y/n>"])
                self.assertFalse(z.dead())
                z.keys(answer)
        self.assertMenu(z)

    def test_exit_with_yes_leaves_the_last_screen_readable(self):
        for answer in ["y", "Y"]:
            with self.subTest(answer=answer):
                z = self.start()
                self.assertMenu(z)
                z.keys("1")
                z.wait_for("Are you SURE")
                z.keys(answer)
                self.assertEqual(z.exit_status(), 0)
                rows = z.screen()
                self.assertEqual(rows[0:2], ["", ""])
                self.assertRegex(rows[2], OFF_AT)
                self.assertEqual(rows[3:6], ["", "", "Are you SURE?????  <y/n>"])
                self.assertEqual(z.cursor(), (6, 0))

    def test_caps_lock_toggled_at_the_prompt_is_on_for_the_dialog(self):
        z = self.start()
        self.assertMenu(z)
        z.keys("F12")
        z.keys("4")
        z.wait_for("Enter temporary message")
        z.type("cq de")
        z.wait_for("CQ DE")

    def test_y_typed_before_the_question_answers_it(self):
        z = self.start()
        self.assertMenu(z)
        z.type("1y")
        self.assertEqual(z.exit_status(), 0)

    def test_receive_and_transmit_keep_the_terminal_screen(self):
        z = self.start()
        self.assertMenu(z)
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        z.type("x")
        z.wait_for("X", row=20)
        z.keys("F10")
        self.assertMenu(z)
        z.keys("Down")
        rows = z.wait_for("TRANSMIT", row=19)
        self.assertTrue(rows[19].startswith("X"))
        z.keys("F10")
        self.assertMenu(z)

    def test_monochrome_terminal_runs_the_same_menu(self):
        z = self.start(colours=False)
        self.assertMenu(z)
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        z.keys("F10")
        self.assertMenu(z)


class WayOut(ZepTestCase):
    def test_signals_end_the_program_in_order(self):
        for sig in [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]:
            with self.subTest(signal=sig.name):
                z = self.start()
                self.assertMenu(z)
                os.kill(z.pid(), sig)
                self.assertEqual(z.exit_status(), 128 + sig)

    def test_control_keys_are_keys_not_signals(self):
        z = self.start()
        self.assertMenu(z)
        for key in ["C-c", "C-z", "C-s", "C-q", "C-\\"]:
            z.keys(key)
            self.assertMenu(z)
        self.assertFalse(z.dead())


class TerminalSize(ZepTestCase):
    def test_small_terminal_shows_a_notice_until_it_is_large_enough(self):
        z = self.start()
        self.assertMenu(z)
        z.resize(70, 20)
        z.wait_for("zep needs a terminal of at least 80x25", row=1)
        z.keys("9")  # keys still work while the notice shows
        z.resize(80, 25)
        self.assertMenu(z)


if __name__ == "__main__":
    unittest.main()
