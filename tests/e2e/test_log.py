"""The operator's contact against the real binary: a click on a call in the upper window (the
mouse report sent into the terminal as a terminal sends it), the call and the other tags of a
message file sent byte for byte on the line, Alt-L and <LOG> writing the ADIF log, which a
parser other programs use reads back, the dupe check, and a log that is no log refused."""

import glob
import importlib.util
import logging
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import warnings

from harness import BINARY, PERSONAL, ZepTestCase

CURSOR = "\u263c"


def utc_now():
    return time.strftime("%H%M", time.gmtime())


def mouse(z, row, column, button=0):
    """A press at the screen's 0-based cell, in the SGR form, as the terminal reports it."""
    z._tmux("send-keys", "-t", z.session, "-l", "\x1b[<%d;%d;%dM" % (button, column + 1, row + 1))


def find(z, word):
    for r, line in enumerate(z.screen()):
        if word in line:
            return r, line.index(word)
    raise AssertionError("%r not on the screen" % word)


_parser = None


def adif_parser():
    """The ADIF reader of a Debian logging program, fetched as its package (never installed)."""
    global _parser
    if _parser is None:
        folder = tempfile.mkdtemp(prefix="zep-adif-")
        try:
            got = subprocess.run(["apt-get", "download", "pyqso"], cwd=folder, capture_output=True)
            if got.returncode != 0:
                raise unittest.SkipTest("no ADIF parser to read the log with: apt-get download pyqso: %s"
                                        % got.stderr.decode(errors="replace").strip()[-200:])
            subprocess.run(["dpkg-deb", "-x"] + glob.glob(os.path.join(folder, "*.deb")) + [folder], check=True)
            path = glob.glob(os.path.join(folder, "usr/lib/python3/dist-packages/pyqso/adif.py"))[0]
            spec = importlib.util.spec_from_file_location("other_adif", path)
            module = importlib.util.module_from_spec(spec)
            with warnings.catch_warnings():  # its own style is not ours to judge
                warnings.simplefilter("ignore")
                spec.loader.exec_module(module)
            _parser = module.ADIF()
        finally:
            shutil.rmtree(folder, True)
    return _parser


class ContactLog(ZepTestCase):
    def ascii_receive(self, files=None, args=()):
        z = self.start(files=dict({"PERSNLIZ.TXT": PERSONAL}, **(files or {})),
                       args=["--speed", "300"] + list(args))
        z.wait_for("Enter Choice:")
        z.keys("Up")
        z.wait_for(" 300A", row=19)
        return z

    def take_call(self, z, heard=b"CQ CQ DE W1AW W1AW K\r\n", call="W1AW"):
        z.line_send(heard)
        z.wait_for(call + " K")
        row, column = find(z, call)
        mouse(z, row, column + 2)
        z.wait_until(lambda: z.row(19)[6:].startswith(call + " "), what="the call on the divider")

    def test_a_click_takes_the_call_and_the_tags_go_out_byte_for_byte(self):
        z = self.ascii_receive(files={"msg1": b"<CALL> DE <MYCALL> UR <RST> NR <NR> <UTC> <Q> K\r\n"},
                               args=["--mycall", "dl9xyz"])
        z.watch_bells()
        mouse(z, *find(z, "RECEIVE"))  # the status bar: no call there, and nothing happens
        self.take_call(z)
        self.assertEqual(z.row(19)[6:36], "W1AW 599 001")
        mouse(z, *find(z, "CQ CQ"))  # "CQ" is no call: refused with a beep, the call stays
        z.wait_until(lambda: z.bells() == 1, what="a beep")
        self.assertTrue(z.row(19)[6:].startswith("W1AW "))
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        self.assertEqual(z.row(19)[6:20], "W1AW 001".ljust(14))
        z.line_read(count=8)  # the idle
        before = utc_now()
        z.keys("F1")
        sent = z.line_read(timeout=1.0)
        self.assertIn(sent, [b"\r\nW1AW DE DL9XYZ UR 599 NR 001 %s <Q> K" % t.encode() for t in (before, utc_now())])

    def test_alt_l_logs_in_both_modes_and_the_log_reads_in_another_program(self):
        z = self.ascii_receive(files={"msg1": b"TU <CALL> <NR> <LOG>73\r\n"})
        self.take_call(z)
        z.keys("M-l")
        z.wait_until(lambda: z.row(19)[6:36].strip() == "", what="the divider cleared")
        self.take_call(z, b"CQ DE K2XYZ K\r\n", "K2XYZ")
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        z.line_read(count=8)
        z.keys("F1")
        self.assertEqual(z.line_read(timeout=1.0), b"\r\nTU K2XYZ 002 73")
        z.wait_until(lambda: z.row(19)[6:20].strip() == "", what="the divider cleared by <LOG>")
        text = z.read_file("zep.adi").decode("ascii")
        self.assertEqual(text.count("<EOH>"), 1)
        with self.assertNoLogs(level=logging.WARNING):
            records = adif_parser().parse_adi(text)
        self.assertEqual([r["CALL"] for r in records], ["W1AW", "K2XYZ"])
        for r in records:
            self.assertEqual((r["MODE"], r["RST_SENT"]), ("RTTY", "599"))
            self.assertEqual(r["QSO_DATE"], time.strftime("%Y%m%d", time.gmtime()))
            self.assertEqual(len(r["TIME_ON"]), 6)
        self.assertIn("<STX:1>1 ", text)
        self.assertIn("<STX:1>2 ", text)
        self.assertIn("<STATION_CALLSIGN:4>KQZX ", text)  # the last word of the "de" text

    def test_alt_c_edits_the_fields_in_the_lower_window_and_the_log_holds_them(self):
        z = self.ascii_receive()
        z.watch_bells()
        z.keys("M-c")
        z.wait_for("Call: ", row=20)
        z.type("hello")
        z.keys("Enter")  # no call: refused with a beep, the field stays open
        z.wait_until(lambda: z.bells() == 1, what="a beep")
        z.keys("Escape")
        z.wait_until(lambda: z.row(20).replace(CURSOR, "").rstrip() == "Call:", what="the field erased")
        z.type("dl1abc/p")
        z.keys("Left", "Left", "BSpace", "Enter")  # the dialogs' editing: DL1AB/P
        for prompt, answer in (("Name: ", "hans"), ("RST sent: ", "\b\b\b579"), ("RST received: ", "589"),
                               ("NR received: ", "012")):
            z.wait_for(prompt, row=None)
            z.type(answer)
            z.keys("Enter")
        z.wait_until(lambda: z.row(19)[6:36] == "DL1AB/P 579 001", what="the contact on the divider")
        self.assertEqual([r.replace(CURSOR, "").rstrip() for r in z.screen()[19:24]],  # the call scrolled out
                         ["Name: HANS", "RST sent: 579", "RST received: 589", "NR received: 012", ""])
        z.keys("M-l")
        z.wait_until(lambda: z.row(19)[6:36].strip() == "", what="the divider cleared")
        text = z.read_file("zep.adi").decode("ascii")
        for field in ("<CALL:7>DL1AB/P ", "<NAME:4>HANS ", "<RST_SENT:3>579 ", "<RST_RCVD:3>589 ", "<SRX:3>012 "):
            self.assertIn(field, text)

    def test_a_kill_right_after_alt_l_leaves_every_record_whole(self):
        z = self.ascii_receive()
        for call in ("W1AW", "K2XYZ", "DL1ABC"):
            self.take_call(z, b"CQ DE %s K\r\n" % call.encode(), call)
            z.keys("M-l")
            z.wait_until(lambda: z.row(19)[6:36].strip() == "", what="the divider cleared")
        os.kill(z.pid(), signal.SIGKILL)
        z.wait_until(z.dead, what="zep gone")
        records = adif_parser().parse_adi(z.read_file("zep.adi").decode("ascii"))
        self.assertEqual([r["CALL"] for r in records], ["W1AW", "K2XYZ", "DL1ABC"])

    def test_a_log_that_cannot_be_written_keeps_the_contact_for_another_try(self):
        log = "later/zep.adi"  # its folder is made only after the first try
        z = self.ascii_receive(args=["--log", log])
        self.take_call(z)
        z.watch_bells()
        z.keys("M-l")
        z.wait_for("The log %s: No such file or directory: the contact is kept" % log)
        z.wait_until(lambda: z.bells() == 1, what="a beep")
        self.assertTrue(z.row(19)[6:].startswith("W1AW 599 001"))
        os.mkdir(z.path("later"))
        z.keys("M-l")
        z.wait_until(lambda: z.row(19)[6:36].strip() == "", what="the divider cleared")
        self.assertIn(b"<CALL:4>W1AW ", z.read_file(log))

    def test_a_call_in_the_log_is_a_dupe_and_the_serial_numbers_go_on(self):
        log = ("zep log\n<ADIF_VER:5>3.1.4 <EOH>\n"
               "<CALL:4>W1AW <QSO_DATE:8>20261219 <TIME_ON:4>1200 <MODE:4>RTTY <STX:2>41 <EOR>\n")
        z = self.ascii_receive(files={"zep.adi": log, "msg1": b"<NR>\r\n"})
        self.take_call(z)
        self.assertEqual(z.row(19)[6:36], "W1AW 599 042 DUPE")
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        self.assertEqual(z.row(19)[59:63], "DUPE")
        z.line_read(count=8)
        z.keys("F1")
        self.assertEqual(z.line_read(timeout=1.0), b"\r\n042")

    def test_an_empty_tag_sends_nothing_and_beeps_once(self):
        z = self.ascii_receive(files={"msg1": b"<CALL> <NAME> <CALL> K\r\n"})
        z.keys("Down")
        z.wait_for("TRANSMIT", row=19)
        z.line_read(count=8)
        z.watch_bells()
        z.keys("F1")
        self.assertEqual(z.line_read(timeout=1.0), b"\r\n   K")
        z.wait_until(lambda: z.bells() == 1, what="one beep")

    def test_a_log_that_is_no_log_is_refused_and_left_as_it_is(self):
        for name, content in (("zep.adi", "shopping: eggs <milk"), ("other.adi", None)):
            with self.subTest(log=name):
                folder = tempfile.mkdtemp(prefix="zep-log-")
                self.addCleanup(shutil.rmtree, folder, True)
                path = os.path.join(folder, name)
                if content is None:
                    os.mkdir(path)
                else:
                    with open(path, "w") as f:
                        f.write(content)
                got = subprocess.run([os.path.abspath(BINARY),
                                      "--log", path, "/nonexistent-port"], capture_output=True, cwd=folder)
                self.assertEqual(got.returncode, 1)
                self.assertIn(b"zep: the log " + path.encode() + b": ", got.stderr)
                if content is not None:
                    with open(path) as f:
                        self.assertEqual(f.read(), content)


if __name__ == "__main__":
    unittest.main()
