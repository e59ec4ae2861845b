"""The sound libraries are loaded only where a path needs them: a zep on a serial port maps
neither; one on a line of tones maps what its line uses; and where a library cannot be loaded
(hidden in a mount namespace of the test's own), the path that needs it says which library and
which Debian package, while every other path works."""
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import BINARY, PERSONAL, ZepTestCase

LIBRARIES = {"libasound": "libasound2", "libsndfile": "libsndfile1"}


def mapped_libraries(pid):
    with open("/proc/%d/maps" % pid) as f:
        maps = f.read()
    return {name for name in LIBRARIES if "/%s.so" % name in maps}


def library_file(soname):
    """The file the dynamic loader would open for `soname`."""
    # A user's PATH on Debian leaves out /sbin, where ldconfig is.
    ldconfig = shutil.which("ldconfig") or "/sbin/ldconfig"
    listing = subprocess.run([ldconfig, "-p"], capture_output=True, text=True).stdout
    for line in listing.splitlines():
        if line.strip().startswith(soname + " (") and "x86-64" in line:
            return os.path.realpath(line.split("=>")[-1].strip())
    return None


class Libraries(ZepTestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.wav = os.path.join(self.folder, "in.wav")
        made = subprocess.run([os.path.abspath(BINARY), "--encode", "--rate", "8000", "-o", self.wav],
                              input=b"CQ DE DL1ABC K\n", capture_output=True, timeout=30)
        self.assertEqual(made.returncode, 0, made.stderr)

    def test_a_serial_port_maps_no_sound_library_and_a_line_of_tones_its_own(self):
        z = self.start(files={"PERSNLIZ.TXT": PERSONAL})
        z.wait_for("Enter Choice:")
        self.assertEqual(mapped_libraries(z.pid()), set())
        with open(self.wav, "rb") as f:
            recording = f.read()
        z = self.start(files={"PERSNLIZ.TXT": PERSONAL, "in.wav": recording}, serial=False, args=["wav:in.wav"])
        z.wait_for("Enter Choice:")
        self.assertEqual(mapped_libraries(z.pid()), {"libsndfile"})

    def hidden(self, soname, *args):
        """zep run with `soname` unloadable: /dev/null mounted over its file, for that run only."""
        path = library_file(soname)
        if path is None:
            self.skipTest("%s is not installed" % soname)
        if shutil.which("unshare") is None:
            self.skipTest("unshare is not installed")
        script = 'mount --bind /dev/null "$0" && exec "$@"'
        run = subprocess.run(["unshare", "-m", "sh", "-c", script, path, os.path.abspath(BINARY), *args],
                             capture_output=True, timeout=30, cwd=self.folder)
        if b"mount" in run.stderr or b"unshare" in run.stderr:
            self.skipTest("no mount namespace here: %s" % run.stderr.decode().strip())
        return run

    def test_a_path_whose_library_cannot_be_loaded_names_it_and_its_package(self):
        cases = (
            ("libsndfile.so.1", ["--decode", self.wav], "zep: %s: " % self.wav),
            ("libsndfile.so.1", ["wav:in.wav"], "zep: wav:in.wav: in.wav: "),
            ("libasound.so.2", ["audio:default"], "zep: audio:default: "),
            ("libasound.so.2", ["--list-audio"], "zep: --list-audio: "),
        )
        for soname, args, start in cases:
            with self.subTest(args=args):
                run = self.hidden(soname, *args)
                package = LIBRARIES[soname.split(".")[0]]
                self.assertEqual(run.returncode, 1, run.stderr)
                said = run.stderr.decode()
                self.assertTrue(said.startswith(start), said)
                self.assertIn("%s cannot be loaded (install the Debian package %s)" % (soname, package), said)
                self.assertEqual(said.count("\n"), 1, said)

    def test_what_needs_no_sound_library_works_without_them(self):
        run = self.hidden("libsndfile.so.1", "--encode", "-o", os.path.join(self.folder, "out.wav"))
        self.assertEqual((run.returncode, run.stderr), (0, b""))
        self.assertEqual(self.hidden("libasound.so.2", "--version").returncode, 0)


if __name__ == "__main__":
    unittest.main()
