"""The terminal's mouse reporting: on (SGR, button presses) while zep holds the terminal, off
whenever it gives the terminal back: at exit, and when it is stopped from the shell."""

import os
import signal

from harness import BINARY, MENU, ZepTestCase, _quote


def reporting(z):
    """The pane's mouse modes as tmux holds them: the presses, and their SGR form."""
    return z._tmux("display", "-p", "-t", z.session, "#{mouse_standard_flag}#{mouse_sgr_flag}").strip()


class MouseReporting(ZepTestCase):
    def test_on_while_zep_runs_off_when_stopped_from_the_shell_and_at_exit(self):
        z = self.start()
        z.wait_for("Enter Choice:")
        z.respawn_shell()
        z.wait_for("$")
        self.assertEqual(reporting(z), "00")
        z.type("env TERM=screen %s %s" % (_quote(os.path.abspath(BINARY)), z.port))
        z.keys("Enter")
        z.wait_until(lambda: z.screen() == MENU, what="the menu")
        z.wait_until(lambda: reporting(z) == "11", what="mouse reporting on")
        os.kill(z.pid(), signal.SIGTSTP)
        z.wait_for("Stopped")
        self.assertEqual(reporting(z), "00")
        z.type("fg")
        z.keys("Enter")
        z.wait_until(lambda: z.screen() == MENU, what="the menu drawn again")
        z.wait_until(lambda: reporting(z) == "11", what="mouse reporting on again")
        z.type("1y")
        z.wait_until(lambda: reporting(z) == "00", what="mouse reporting off at exit")
