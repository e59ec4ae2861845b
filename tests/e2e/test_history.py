"""Looking back in receive mode: PgUp, PgDn, Home and End show the lines that scrolled out
of the upper window, with a marker on the middle bar, while reception and capture go on;
any other key returns to the live screen, as it would have been, and then acts."""

import time
import unittest

from harness import ZepTestCase
from station import baudot

UPPER = slice(1, 18)  # rows 2 to 18
CURSOR = "\u263c"


def shown(rows):
    """Each row of a screen captured with attributes as the cells it shows: character, then
    colours and modes for text, the background alone for a blank. A row that the terminal
    erased to its end (tmux does that with the background set) is captured only up to its
    last written cell; the rest shows blanks in the background in force there."""
    out = []
    for row in rows:
        cells, fg, bg, modes, i = [], 39, 49, frozenset(), 0
        while i < len(row):
            if row[i] == "\x1b":
                end = row.index("m", i)
                for p in (row[i + 2:end] or "0").split(";"):
                    n = int(p or 0)
                    if n == 0:
                        fg, bg, modes = 39, 49, frozenset()
                    elif 30 <= n <= 39 or 90 <= n <= 97:
                        fg = n
                    elif 40 <= n <= 49:
                        bg = n
                    else:
                        modes = modes | {n}
                i = end + 1
                continue
            reverse = 7 in modes
            cells.append((" ", fg if reverse else bg, reverse) if row[i] == " " else (row[i], fg, bg, modes))
            i += 1
        reverse = 7 in modes
        cells += [(" ", fg if reverse else bg, reverse)] * (80 - len(cells))
        out.append(cells)
    return out


def numbered(first, last):
    return "".join("LINE %d\r\n" % n for n in range(first, last + 1))


class LookBack(ZepTestCase):
    def receive_lines(self, count, capture=False):
        """Receive mode with `count` numbered lines received, the last one live."""
        z = self.start()
        z.wait_for("Enter Choice:")
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        if capture:
            z.keys("F3")
            z.wait_for("fil on ", row=25)
        self.send_lines(z, 1, count)
        return z

    def send_lines(self, z, first, last):
        """In pieces well inside the receive buffer, each shown before the next is sent."""
        for start in range(first, last + 1, 20):
            end = min(start + 19, last)
            z.line_send(baudot(numbered(start, end)))
            z.wait_until(lambda: "LINE %d" % end in z.screen()[UPPER] or self.captured(z, end), 5,
                         "LINE %d received" % end)

    def captured(self, z, n):
        try:
            return z.read_file("RECEIVE.TXT").endswith(b"LINE %d\r\n" % n)
        except FileNotFoundError:
            return False

    def upper(self, z):
        return [r.replace(CURSOR, "").rstrip() for r in z.screen()[UPPER]]

    def wait_upper(self, z, first, last, marker=None):
        """Until the window shows LINE first to LINE last from its top row (blank rows after)."""
        rows = ["LINE %d" % n for n in range(first, last + 1)]
        rows += [""] * (17 - len(rows))
        bar = " 100B" if marker is None else " 100B" + " " * 15 + "HISTORY -%d  PgUp PgDn Home End" % marker
        z.wait_until(lambda: self.upper(z) == rows and z.row(19) == bar, 5,
                     "lines %d to %d, bar %r" % (first, last, bar))

    def test_browsing_while_reception_and_capture_go_on(self):
        z = self.receive_lines(200, capture=True)  # lines 1 to 184 have scrolled out
        z.keys("PPage")
        self.wait_upper(z, 169, 185, marker=16)
        z.keys("PPage")
        self.wait_upper(z, 153, 169, marker=32)
        # Received meanwhile: captured and written under the view, which stays where it is.
        self.send_lines(z, 201, 210)
        self.wait_upper(z, 153, 169, marker=42)
        self.assertEqual(z.read_file("RECEIVE.TXT"), numbered(1, 210).encode())
        z.keys("NPage")
        self.wait_upper(z, 169, 185, marker=26)
        z.keys("Home")
        self.wait_upper(z, 1, 17, marker=194)
        # A typed key returns to the live window and goes into the type-ahead buffer.
        z.type("a")  # Caps Lock is on since the menu
        self.wait_upper(z, 195, 210)
        z.wait_until(lambda: z.screen()[19].replace(CURSOR, "").rstrip() == "A", 3, "the typed A")
        z.keys("PPage")
        self.wait_upper(z, 179, 195, marker=16)
        z.keys("End")
        self.wait_upper(z, 195, 210)

    def test_the_overs_sent_stand_between_the_lines_received_under_their_time(self):
        z = self.receive_lines(5)
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        z.type("tu de kqzx")
        z.keys("Enter")
        z.type("sk")
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        sent = time.strftime("%H%M", time.gmtime())
        self.send_lines(z, 6, 40)
        z.keys("Home")
        z.wait_until(lambda: self.upper(z)[0] == "LINE 1", 5, "the oldest line on top")
        view = self.upper(z)
        self.assertEqual(view[:5], ["LINE %d" % n for n in range(1, 6)])
        self.assertRegex(view[5], r"^SENT \d{4} UTC$")
        self.assertLessEqual(abs(int(view[5][5:9]) - int(sent)), 1)
        self.assertEqual(view[6:9], ["TU DE KQZX", "SK", "LINE 6"])
        self.assertEqual(view[-1], "LINE 14")

    def test_the_live_screen_after_browsing_is_as_before_it(self):
        z = self.receive_lines(200)
        live = shown(z.screen(attributes=True)[1:])  # all but the clock's row
        for key, first in [("Home", 1), ("NPage", 17), ("PPage", 1)]:
            z.keys(key)
            z.wait_until(lambda: self.upper(z)[0] == "LINE %d" % first, 5, "LINE %d on top" % first)
        for _ in range(11):  # 1 + 11 * 16 = 177
            z.keys("NPage")
        self.wait_upper(z, 177, 193, marker=8)
        z.keys("NPage")  # reaches the live window
        z.wait_until(lambda: shown(z.screen(attributes=True)[1:]) == live, 5, "the screen as before")

    def test_a_key_that_changes_the_mode_ends_the_view(self):
        z = self.receive_lines(40)
        z.keys("PPage")
        self.wait_upper(z, 9, 25, marker=16)
        z.keys("F10")
        self.assertMenu(z)
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        self.wait_upper(z, 25, 40)


if __name__ == "__main__":
    unittest.main()
