"""zep on a real terminal among the things a Linux terminal lives with: job control from the
shell, other programs writing to it, a non-UTF-8 locale,
pastes, a window too small, the screen it leaves at exit, and a file size limit."""

import os
import signal
import unittest

from harness import MENU, BINARY, ZepTestCase, _processes, _quote
from station import baudot

ENTER_NAME = "Enter the new name"


def pane_tty(z):
    return z._tmux("display", "-p", "-t", z.session, "#{pane_tty}").strip()


def last_text_row(rows):
    return max(i for i, r in enumerate(rows) if r.strip())


class JobControl(ZepTestCase):
    def test_stopped_and_continued_from_the_shell_zep_redraws_and_takes_keys(self):
        z = self.start()
        z.wait_for("Enter Choice:")
        # zep again, this time as a job of an interactive shell, which clears O_NONBLOCK on
        # the terminal it shares with its jobs whenever it reads a command. Each step waits
        # for the shell's prompt or the job's state, so no key or signal meets a shell busy
        # with something else.
        z.respawn_shell()
        shell = int(z._tmux("display", "-p", "-t", z.session, "#{pane_pid}").strip())
        prompt = lambda: [r for r in z.screen() if r.strip()][-1:] == ["$"]
        z.wait_until(prompt, what="the shell's prompt")
        z.type("env TERM=screen %s %s" % (_quote(os.path.abspath(BINARY)), z.port))
        z.keys("Enter")
        z.wait_until(lambda: z.screen() == MENU, what="the menu")
        zep = z.pid()
        os.kill(zep, signal.SIGSTOP)
        z.wait_until(lambda: state(zep) == "T", what="zep stopped")
        z.wait_for("Stopped")
        z.wait_until(prompt, what="the shell's prompt")
        z.type("fg")
        z.keys("Enter")
        z.wait_until(lambda: state(zep) != "T" and z.screen() == MENU, what="the menu drawn again")
        z.keys("2")
        z.wait_for(ENTER_NAME)
        z.keys("Enter")
        self.assertMenu(z)
        z.type("1y")
        z.wait_until(lambda: state(zep) is None, what="zep to end")
        z.wait_until(prompt, what="the shell's prompt")
        z.type("exit")
        z.keys("Enter")
        z.wait_until(lambda: state(shell) in (None, "Z"), what="the shell to end")


def state(pid):
    """The process's state letter, None once it has gone."""
    entry = _processes().get(pid)
    return entry[2] if entry else None


class OtherWriters(ZepTestCase):
    def test_f11_redraws_the_screen_and_is_no_key(self):
        z = self.start()
        self.assertMenu(z)
        with open(pane_tty(z), "w") as tty:
            tty.write("\r\nBroadcast message from root: going down\r\n")
        z.wait_for("Broadcast message")
        z.keys("F11")
        z.wait_until(lambda: z.screen() == MENU, what="the menu drawn again")
        z.keys("2")
        z.wait_for(ENTER_NAME)  # F11 did not count as a choice


class Locale(ZepTestCase):
    def test_an_ascii_locale_gets_ascii_stand_ins_only(self):
        z = self.start()
        z.wait_for("Enter Choice:")
        z.restart("LC_ALL=C LANG=C")
        z.wait_for("Enter Choice:")
        written = z.path(".written")
        z._tmux("pipe-pane", "-o", "-t", z.session, "cat > %s" % _quote(written))
        z.keys("F11")  # everything again, into the pipe
        z.wait_until(lambda: os.path.exists(written) and b"Enter Choice:" in self.read(written),
                     what="the screen in the pipe")
        rows = z.screen()
        self.assertEqual(rows[18], "<^> Receive")
        self.assertEqual(rows[20], "<v> Transmit")
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        self.assertTrue(z.row(25).endswith("\\F10:menu\\<v>:xmit"), z.row(25))
        z.line_send(baudot("CQ"))
        z.wait_for("CQ*", row=2)  # the window's cursor mark
        z._tmux("pipe-pane", "-t", z.session)
        data = self.read(written)
        self.assertEqual([b for b in data if b > 127], [])

    def test_a_utf8_locale_keeps_the_code_page_glyphs(self):
        z = self.start()
        self.assertMenu(z)  # the arrows are U+2191 and U+2193


class Paste(ZepTestCase):
    def test_pasted_text_keeps_its_case_and_its_line_end_is_enter(self):
        z = self.start()
        z.wait_for("Enter Choice:")
        z.keys("4")
        z.wait_for("Enter temporary message")
        z._tmux("set-buffer", "Line 47 \x1b[A")
        z._tmux("paste-buffer", "-p", "-t", z.session)
        z.wait_for("Line 47 ", row=3)
        z.type("x")  # typed: Caps Lock still applies
        z.wait_for("Line 47 [AX", row=3)  # the escape was no Up key, nor an Esc that erases
        z._tmux("set-buffer", "\n")
        z._tmux("paste-buffer", "-p", "-t", z.session)
        self.assertMenu(z)


class TooSmall(ZepTestCase):
    def test_keys_do_nothing_while_the_notice_shows(self):
        z = self.start()
        self.assertMenu(z)
        z.resize(70, 25)
        z.wait_for("zep needs a terminal of at least 80x25")
        z.keys("Down", "F4", "2")
        z.resize(80, 25)
        self.assertMenu(z)
        self.assertEqual(z.line_read(timeout=0.5), b"", "nothing went on the air")


class Exit(ZepTestCase):
    def test_a_quick_exit_leaves_the_question_and_the_cursor_below_it(self):
        z = self.start()
        self.assertMenu(z)
        z.type("1y")
        self.assertEqual(z.exit_status(), 0)
        rows = z.screen()
        self.assertEqual(rows[last_text_row(rows)], "Are you SURE?????  <y/n>")
        self.assertEqual(z.cursor(), (last_text_row(rows) + 1, 0))

    def test_the_report_of_a_signal_comes_below_the_last_text(self):
        z = self.start()
        self.assertMenu(z)
        os.kill(z.pid(), signal.SIGTERM)
        self.assertEqual(z.exit_status(), 128 + signal.SIGTERM)
        rows = z.screen()
        self.assertEqual(rows[:23], MENU[:23], "the menu stays where it was")
        self.assertEqual(rows[23], "zep: stopped by Terminated")


if __name__ == "__main__":
    unittest.main()
