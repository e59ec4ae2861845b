"""Runs the real zep in tmux at 80x25, with a pseudo-terminal pair standing in for the
serial port and a temporary folder as its current directory.

    with Zep() as z:
        z.wait_for("Enter Choice:")
        z.keys("1")            # tmux key names: "Up", "F10", "S-F9", "M-F1", "Enter"
        z.type("hello")        # literal text
        z.screen()             # the 25 rows as text
        z.line_read()          # bytes zep sent on the serial line
        z.line_send(b"...")    # bytes arriving on the serial line
"""

import errno
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import tty
import unittest

BINARY = os.environ.get("ZEP_BINARY") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "zep")

ROWS, COLUMNS = 25, 80


class Zep:
    def __init__(self, files=None, args=None, term="screen", printer=None, serial=True,
                 colours=True):
        self.folder = tempfile.mkdtemp(prefix="zep-e2e-")
        for name, content in (files or {}).items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(content if isinstance(content, bytes) else content.encode("latin-1"))
        # In the test's folder: tmux leaves its socket behind when its server ends, and one in
        # /tmp/tmux-UID for every test would pile up there run after run.
        self.socket = os.path.join(self.folder, ".tmux")
        self.session = "zep"
        self.master = None
        command = [os.path.abspath(BINARY)]
        if printer is not None:
            command += ["--printer", printer]
        if serial:
            self.master, slave = pty.openpty()
            tty.setraw(self.master)
            tty.setraw(slave)
            self.port = os.ttyname(slave)
            # Keep the slave open here too, so the pair survives zep's closes.
            self.slave = slave
            command.append(self.port)
        command += list(args or [])
        config = os.path.join(self.folder, ".tmux.conf")
        with open(config, "w") as f:
            f.write("set -g status off\nset -g history-limit 0\n"
                    "set -g default-terminal %s\nset -sg escape-time 10\n"
                    # a pane whose processes the harness has ended stays for respawn-pane
                    "set -g remain-on-exit on\n" % term)
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        if not colours:
            term = "vt100"
        # The pane runs a shell that waits for zep and keeps its exit status: tmux itself
        # sometimes leaves a pane's process unreaped for a long time.
        self.status_file = os.path.join(self.folder, ".exit-status")
        zep = "env TERM=%s %s" % (term, " ".join(_quote(c) for c in command))
        self._tmux("-f", config, "new-session", "-d", "-s", self.session, "-x", str(COLUMNS),
                   "-y", str(ROWS), "-c", self.folder,
                   "%s; echo $? > %s; exec sleep 3600" % (zep, _quote(self.status_file)), env=env)
        self.server = int(self._tmux("display", "-p", "#{pid}").strip())
        self._sessions = set()  # session ids of panes replaced since: their orphans
        self._closed = False

    # --- tmux ------------------------------------------------------------------------------
    def _tmux(self, *args, env=None, check=True):
        return subprocess.run(["tmux", "-u", "-S", self.socket] + list(args), env=env,
                              check=check, capture_output=True, text=True).stdout

    def keys(self, *names):
        for name in names:
            self._tmux("send-keys", "-t", self.session, name)
            time.sleep(0.02)

    def type(self, text):
        self._tmux("send-keys", "-t", self.session, "-l", text)
        time.sleep(0.02)

    def screen(self, attributes=False):
        args = ["capture-pane", "-p", "-N", "-t", self.session]
        if attributes:
            args.insert(2, "-e")
        rows = self._tmux(*args).split("\n")
        rows = [r.rstrip() if not attributes else r for r in rows[:ROWS]]
        return rows + [""] * (ROWS - len(rows))

    def row(self, n):
        """1-based row of the screen, trailing blanks removed."""
        return self.screen()[n - 1]

    def wait_for(self, text, timeout=5.0, row=None):
        deadline = time.monotonic() + timeout
        while True:
            rows = self.screen()
            haystack = rows[row - 1] if row else "\n".join(rows)
            if text in haystack:
                return rows
            if time.monotonic() > deadline:
                raise AssertionError("%r not on screen:\n%s" % (text, "\n".join(rows)))
            time.sleep(0.05)

    def wait_until(self, predicate, timeout=5.0, what="condition"):
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s:\n%s" % (what, "\n".join(self.screen())))
            time.sleep(0.05)

    def dead(self):
        return os.path.exists(self.status_file) and os.path.getsize(self.status_file) > 0

    def exit_status(self, timeout=5.0):
        self.wait_until(self.dead, timeout, "zep to end")
        with open(self.status_file) as f:
            return int(f.read().strip())

    def pid(self, timeout=5.0):
        """zep's process: the child of the pane's shell."""
        shell = int(self._tmux("display", "-p", "-t", self.session, "#{pane_pid}").strip())
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for child, _ in _children(shell):
                return child
            time.sleep(0.02)
        raise AssertionError("no zep process under the pane")

    def wait_printer_command_ended(self, timeout=5.0):
        """Until zep's printer command has exited (a child of zep not yet reaped)."""
        pid = self.pid()
        self.wait_until(lambda: any(state == "Z" for _, state in _children(pid)), timeout,
                        "the printer command to end")

    def cursor(self):
        x, y = self._tmux("display", "-p", "-t", self.session, "#{cursor_x} #{cursor_y}").split()
        return int(y), int(x)

    def resize(self, columns, rows):
        self._tmux("resize-window", "-t", self.session, "-x", str(columns), "-y", str(rows))

    # --- serial line -------------------------------------------------------------------------
    def line_send(self, data):
        os.write(self.master, data)

    def line_waiting(self):
        """Bytes sent on the line that zep has not yet taken (or flushed)."""
        return _unread(self.slave)

    def wait_line_taken(self, timeout=5.0):
        self.wait_until(lambda: self.line_waiting() == 0, timeout, "zep to take the line's bytes")

    def line_full(self):
        """zep's side of the line has no room: what it sends waits until the master reads."""
        return not select.select([], [self.slave], [], 0)[1]

    def wait_keys_taken(self, timeout=5.0):
        """Until zep has read every key sent to its terminal."""
        fd = os.open(self._tmux("display", "-p", "-t", self.session, "#{pane_tty}").strip(),
                     os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            self.wait_until(lambda: _unread(fd) == 0, timeout, "zep to read the keys")
        finally:
            os.close(fd)

    def line_read(self, timeout=0.5, count=None):
        """Bytes zep wrote, until `count` bytes or `timeout` seconds without a byte."""
        data = b""
        while count is None or len(data) < count:
            ready, _, _ = select.select([self.master], [], [], timeout)
            if not ready:
                break
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        return data

    # --- files -----------------------------------------------------------------------------
    def path(self, name):
        return os.path.join(self.folder, name)

    def read_file(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def close(self):
        """Ends zep and everything the panes started, then tmux; fails when something had to
        be killed, so a run that hangs at exit never passes."""
        if self._closed:
            return
        self._closed = True
        try:
            failures = self._end_processes(self._tree())
        finally:
            self._tmux("kill-server", check=False)
            _end([self.server], 10.0)
            for fd in (self.master, getattr(self, "slave", None)):
                if fd is not None:
                    try:
                        os.close(fd)
                    except OSError:
                        pass
            shutil.rmtree(self.folder, ignore_errors=True)
        if failures:
            raise AssertionError("still running at the end of the test, killed: %s" % failures)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _tree(self):
        """Every process the server's panes started, and the orphans left in their sessions
        (a printer command whose zep has gone)."""
        table = _processes()
        found, todo = set(), [self.server]
        while todo:
            parent = todo.pop()
            for pid, (ppid, _, _) in table.items():
                if ppid == parent and pid not in found:
                    found.add(pid)
                    todo.append(pid)
        sessions = {table[pid][1] for pid in found} | self._sessions
        sessions.discard(table.get(self.server, (0, self.server, ""))[1])
        sessions.discard(os.getsid(0))
        found |= {pid for pid, (_, sid, _) in table.items() if sid in sessions}
        found.discard(self.server)
        return found

    def _end_processes(self, pids, bound=10.0):
        """zep first, by SIGTERM as a user would, then the rest; each is waited for."""
        binary = os.path.realpath(BINARY)
        zeps = [pid for pid in pids if _exe(pid) == binary]
        others = [pid for pid in pids if pid not in zeps]
        return _end(zeps, bound) + _end(others, bound, (signal.SIGHUP, signal.SIGTERM))

    def respawn(self, command):
        """Runs `command` in the pane in place of what runs there, ending that first."""
        panes = self._tree()
        self._sessions |= {sid for pid, (_, sid, _) in _processes().items() if pid in panes}
        failures = self._end_processes(panes)
        self._tmux("respawn-pane", "-k", "-t", self.session, "-c", self.folder, command)
        if failures:
            raise AssertionError("zep did not end when asked, killed: %s" % failures)

    def respawn_shell(self):
        """An interactive shell in the pane in place of what runs there, its prompt "$ ", its
        history kept in the test's folder rather than the user's."""
        history = _quote(self.path(".bash_history"))
        self.respawn("env PS1='$ ' HISTFILE=%s bash --norc --noprofile -i" % history)

    def restart(self, prefix=""):
        """Starts zep again in the same pane, folder and serial port, ending a run that is
        still going; `prefix` is shell text run just before zep in its own subshell, such as
        "ulimit -f 0;"."""
        if not hasattr(self, "_zep_command"):
            started = self._tmux("display", "-p", "-t", self.session, "#{pane_start_command}")
            self._zep_command = started.strip().strip('"').split("; echo $? > ")[0]
        zep = self._zep_command
        self.status_file = os.path.join(self.folder, ".exit-status-%d" % int(time.monotonic() * 1e6))
        self.respawn("(%s %s); echo $? > %s; exec sleep 3600" % (prefix, zep, _quote(self.status_file)))

    def watch_bells(self):
        """Counts the bells the pane rings from now on; bells() gives the count."""
        self._bell_file = os.path.join(self.folder, ".bells")
        open(self._bell_file, "w").close()
        self._tmux("set-hook", "-t", self.session, "alert-bell",
                   "run-shell 'echo >> %s'" % _quote(self._bell_file))

    def bells(self):
        with open(self._bell_file) as f:
            return f.read().count("\n")

    def tty_modes(self):
        """`stty -g` of the pane's terminal, and of a fresh pane of the same server: equal
        when zep has given the terminal back as it found it."""
        def mode(tty):
            return subprocess.run(["stty", "-g", "-F", tty], check=True, capture_output=True,
                                  text=True).stdout.strip()
        pane = self._tmux("display", "-p", "-t", self.session, "#{pane_tty}").strip()
        fresh, pid = self._tmux("new-window", "-d", "-P", "-F", "#{pane_tty} #{pane_pid}", "-t",
                                self.session, "exec sleep 600").split()
        # tmux sets the new pane's mode in its child before the command starts: until then
        # the mode read is the pty's default.
        self.wait_until(lambda: _comm(int(pid)) == "sleep", what="the fresh pane's command")
        return mode(pane), mode(fresh)


def _processes():
    """pid: (parent pid, session id, state) of every process."""
    table = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        table[int(entry)] = (int(fields[1]), int(fields[3]), fields[0])
    return table


def _children(pid):
    """(pid, state) of each child process of pid."""
    return [(child, state) for child, (ppid, _, state) in _processes().items() if ppid == pid]


def _unread(fd):
    """Bytes in a terminal's input queue."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def _comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return None


def _exe(pid):
    try:
        return os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return None


def _where(pid):
    """Where a process that would not end stands: its state, its kernel wait and, where gdb
    is installed, its stack; for the report of a hang."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open("/proc/%d/wchan" % pid) as f:
            text = " state %s, waiting in %s" % (state, f.read().strip() or "-")
    except OSError:
        return ""
    if shutil.which("gdb"):
        try:
            stack = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "bt"], capture_output=True,
                                   text=True, timeout=20).stdout
            text += "\n" + "\n".join(line for line in stack.splitlines() if line.startswith("#"))
        except subprocess.TimeoutExpired:
            pass
    return text


def _end(pids, bound, signals=(signal.SIGTERM,)):
    """Asks each process to end and waits for it; kills what is left after `bound` seconds
    and returns a description of each killed one. Each is held by a pidfd from the start, so
    a number the kernel gives to a new process meanwhile (the tests start many) is never
    signalled, waited for or reported in its place."""
    held = {}
    for pid in pids:
        try:
            held[pid] = os.pidfd_open(pid)
        except OSError:
            pass  # ended already
    try:
        for fd in held.values():
            for sig in signals + (signal.SIGCONT,):
                _signal(fd, sig)
        left = _wait_ended(held, bound)
        killed = []
        for pid in left:
            killed.append("%d (%s)%s" % (pid, _exe(pid) or "?", _where(pid)))
            _signal(held[pid], signal.SIGKILL)
        _wait_ended({pid: held[pid] for pid in left}, bound)
        return killed
    finally:
        for fd in held.values():
            os.close(fd)


def _signal(pidfd, sig):
    try:
        signal.pidfd_send_signal(pidfd, sig)
    except OSError:
        pass  # ended meanwhile


def _wait_ended(held, bound):
    """Waits until every held process has ended (a zombie has: its parent reaps it) or
    `bound` seconds pass; the pids still running."""
    deadline = time.monotonic() + bound
    left = dict(held)
    while left:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            break
        ready, _, _ = select.select(list(left.values()), [], [], remaining)
        for fd in ready:
            left = {pid: f for pid, f in left.items() if f != fd}
    return list(left)


def _quote(word):
    if word and all(c.isalnum() or c in "/._-+=:," for c in word):
        return word
    return "'" + word.replace("'", "'\\''") + "'"


MENU = [
    "     ZEP BY KQZX - VERSION 3.7",
    "     ~~~~~~~~~~~~~~~~~~~~~~~~~",
    "      *** Function Menu ***",
    "",
    "Speeds are 60, 75 and 100 wpm Baudot,",
    "110, 150, 300 and `special' baud ASCII.",
    "Select in receive mode with keys alt-F1 thru alt-F7",
    "alt-F10 from receive mode clears the screens",
    "",
    "<1> Exit to DOS.",
    "",
    "<2> Name the receive file",
    "<3> Name the transmit file",
    "<4> Load the temporary message",
    "<5> Personalize",
    "<6> Load header and trailer",
    "<7> Special ASCII (PARMS.ARF)",
    "",
    "<\u2191> Receive",
    "",
    "<\u2193> Transmit",
    "",
    "Enter Choice:",
    "",
    "",
]

PERSONAL = b"CQ CQ DE KQZX\r\nKQZX\r\nUTC\r\n"


def port_free(path):
    """A second user of the port could take it: its lock is free. Root passes a holder's
    exclusive mode and meets the lock; anyone else is refused by the open."""
    try:
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError as e:
        if e.errno == errno.EBUSY:
            return False
        raise
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except BlockingIOError:
        return False
    finally:
        os.close(fd)


def text(count):
    """Printable text with a line feed every 64 characters."""
    letters = b"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 "
    out = bytearray()
    while len(out) < count:
        out += letters[len(out) % len(letters):][:63] + b"\n"
    return bytes(out[:count])


class ZepTestCase(unittest.TestCase):
    def start(self, **kwargs):
        files = kwargs.pop("files", {"PERSNLIZ.TXT": PERSONAL})
        z = Zep(files=files, **kwargs)
        self.addCleanup(z.close)
        return z

    def receive(self, copies=(), **kwargs):
        """Receive mode in Baudot with the copies' keys ("F2", "F3") pressed."""
        z = self.start(**kwargs)
        z.wait_for("Enter Choice:")
        z.keys("Up")
        z.wait_for("F10:menu", row=25)
        for key in copies:
            z.keys(key)
            z.wait_for({"F2": "prnt on ", "F3": "fil on "}[key], row=25)
        return z

    def printer_path(self):
        """A printer target file in a folder of its own, outside zep's folder."""
        folder = tempfile.mkdtemp(prefix="zep-printer-")
        self.addCleanup(shutil.rmtree, folder, True)
        return os.path.join(folder, "lpt1.out")

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def assertMenu(self, z):
        z.wait_for("Enter Choice:")
        self.assertEqual(z.screen(), MENU)
