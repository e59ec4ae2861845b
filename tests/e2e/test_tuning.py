"""Receive mode on a line of tones (wav:), a recording made by zep --encode: the tuning
indicator on row 1, and Right and Left moving the tones. Skipped while zep refuses wav:."""

import os
import re
import subprocess
import tempfile
import unittest

from harness import BINARY, PERSONAL, ZepTestCase

# Long enough to outlast the test in real time (about 6 characters a second).
TEXT = ("RYRYRYRYRY CQ CQ DE DL1ABC DL1ABC PSE K\n" * 12).encode()
LEVELS = re.compile(r"^[ R]M([ \u2591\u2592\u2593\u2588]{4}) S([ \u2591\u2592\u2593\u2588]{4}) "
                    r"([ +-]{0,3}\d+| {4}| off) ([ \u25a0]) $")
FILLED = "\u2591\u2592\u2593\u2588"
LAMP = "\u25a0"


def recording(*tones):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "in.wav")
        done = subprocess.run([BINARY, "--encode", *tones, "-o", path], input=TEXT, capture_output=True, timeout=60)
        if done.returncode != 0:
            raise AssertionError(done.stderr.decode())
        with open(path, "rb") as f:
            return f.read()


def indicator(z):
    """(mark bar, space bar, offset or None, squelch open, mark tone or None) from row 1."""
    row = z.screen()[0].ljust(80)
    found = LEVELS.match(row[:20])
    if not found:
        return (None,) * 5  # between two draws
    tone = row[55:60].strip()
    offset = found.group(3).strip()
    return (found.group(1), found.group(2), int(offset) if offset not in ("", "off") else None, found.group(4) == LAMP,
            int(tone) if tone else None)


class Tuning(ZepTestCase):
    def receive_tones(self, *args, heard=None):
        z = self.start(files={"in.wav": heard or recording(), "PERSNLIZ.TXT": PERSONAL}, serial=False,
                       args=["--speed", "60", "wav:in.wav", *args])
        z.wait_until(lambda: z.dead() or "Enter Choice:" in "\n".join(z.screen()), 10, "the menu")
        if z.dead():
            status = z.exit_status()
            refusal = next((r for r in z.screen() if r.startswith("zep:")), "exit status %d" % status)
            if status == 1 or "unknown option" in refusal:
                self.skipTest("zep runs no line of tones yet: " + refusal)
            self.fail("zep ended before the menu: " + refusal)
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        return z

    def heard(self, z):
        """The indicator once the squelch has opened on the tones."""
        seen = []
        z.wait_until(lambda: seen.append(indicator(z)) or seen[-1][3], 20, "the squelch to open")
        return seen[-1]

    def test_indicator_shows_the_tones_and_right_moves_them_from_the_afc(self):
        z = self.receive_tones()
        mark, space, offset, _, tone = self.heard(z)
        self.assertTrue(mark[0] in FILLED and space[0] in FILLED, (mark, space))
        self.assertIsNotNone(offset, "the AFC's offset is shown")
        self.assertLessEqual(abs(offset), 5)
        self.assertLessEqual(abs(tone - 2125), 5)
        self.assertEqual(z.screen()[0][20:27], "RECEIVE")
        z.wait_for("DL1ABC", 15)
        # The set tones go 10 Hz up; the signal has not moved, so the AFC finds it 10 Hz lower.
        z.keys("Right")
        z.wait_until(lambda: abs((indicator(z)[2] or 999) - (offset - 10)) <= 2, 10, "the offset to move by 10")

    def test_without_afc_right_and_left_move_the_tones(self):
        z = self.receive_tones("--afc", "off")
        _, _, offset, _, tone = self.heard(z)
        self.assertIsNone(offset, "no AFC, no offset")
        self.assertEqual(tone, 2125)
        z.keys("Right")
        z.wait_until(lambda: indicator(z)[4] == 2135, 5, "the mark tone at 2135 Hz")
        z.keys("Left", "Left")
        z.wait_until(lambda: indicator(z)[4] == 2115, 5, "the mark tone at 2115 Hz")

    def test_a_taller_terminal_shows_the_waterfall_below_the_screen_in_receive_mode(self):
        z = self.receive_tones()
        z.resize(80, 35)
        def below(colours=False):
            rows = z._tmux("capture-pane", "-p", "-N", *(["-e"] if colours else []), "-t", z.session).split("\n")
            return [r.rstrip() for r in rows[25:35]]
        scale = re.compile(r"^ *(\|\d{4} +)+.*M.*S.*\|\d{4}")
        z.wait_until(lambda: scale.match(below()[-1]), 10, "the scale on the last row")
        # Every row above it is the waterfall, in the terminal's eight background colours.
        z.wait_until(lambda: all(re.search(r"\x1b\[[0-9;]*4[0-7]m", r) for r in below(True)[:-1]), 10,
                     "shades in every row of the waterfall")
        self.assertTrue(z.screen()[24].startswith("  F1: <cr> off"), "the legend is where it was")
        z.keys("F10")
        z.wait_for("Enter Choice:")
        z.wait_until(lambda: not any(below()), 5, "the rows below to be blank in the menu")

    def test_a_click_on_the_waterfall_tunes_to_the_trace_and_the_wheel_moves_the_tones(self):
        # A station 200 Hz above the tones, the AFC off: nothing is copied until it is clicked.
        z = self.receive_tones("--afc", "off", heard=recording("--mark", "2325"))
        z.resize(80, 35)
        scale = lambda: z._tmux("capture-pane", "-p", "-N", "-t", z.session).split("\n")[34]
        z.wait_until(lambda: "M" in scale(), 10, "the scale")
        column = scale().index("M") + 200 * 80 // 810  # the station's mark trace, 200 Hz up
        self.assertNotIn("DL1ABC", "\n".join(z.screen()))
        z._tmux("send-keys", "-t", z.session, "-l", "\x1b[<0;%d;%dM" % (column + 1, 27))
        z.wait_until(lambda: abs((indicator(z)[4] or 0) - 2325) <= 6, 10, "the mark tone on the trace")
        z.wait_for("DL1ABC", 20)
        tone = indicator(z)[4]
        z._tmux("send-keys", "-t", z.session, "-l", "\x1b[<64;10;27M")  # the wheel, up
        z.wait_until(lambda: indicator(z)[4] == tone + 10, 5, "the tones 10 Hz up")
        z._tmux("send-keys", "-t", z.session, "-l", "\x1b[<65;10;27M\x1b[<65;40;5M")  # over the window too
        z.wait_until(lambda: indicator(z)[4] == tone - 10, 5, "the tones 20 Hz down")

    def test_alt_r_reverses_the_tones_and_alt_a_switches_the_afc(self):
        z = self.receive_tones(heard=recording("--reverse"))  # mark above space: nothing copied
        self.heard(z)
        self.assertEqual(z.screen()[0][0], " ")
        z.keys("M-r")
        z.wait_until(lambda: z.screen()[0][:2] == "RM", 5, "R for reversed on the indicator")
        z.wait_for("DL1ABC", 20)
        z.keys("M-a")
        z.wait_until(lambda: z.screen()[0][13:17] == " off", 5, "the AFC off on the indicator")
        z.keys("M-a")
        z.wait_until(lambda: re.match(r"[ +-]{0,3}\d+$", z.screen()[0][13:17]), 5, "the AFC's offset again")
        self.assertEqual(z.screen()[0][:2], "RM")


if __name__ == "__main__":
    unittest.main()
