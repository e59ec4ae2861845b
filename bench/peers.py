#!/usr/bin/env python3
"""zep against the programs a user would pick instead (picocom and minicom), in one run, fed
the same bytes.

Each program runs on a pseudo-terminal of this script's own at 80x25 with TERM=xterm-256color
(a terminal that reads everything written at once, so that what is counted is the program's
own output and timing, not a terminal emulator's). A second pseudo-terminal pair is each
one's serial port. zep is in receive mode at ASCII 19200,N,8,1 (PARMS.ARF with Alt-F7), picocom
runs with -b 19200, minicom with -D <port> -b 19200 -o and an empty HOME, so no user
configuration is read. Install the peers with `apt-get install picocom minicom`.

Figures, side by side:
  - CPU seconds per 10,000 received characters (the kernel's run time of every thread),
    paced at 1920 characters a second (one write per character's due time, as a 19200 baud
    line delivers them) and in bursts of 500 characters;
  - idle CPU over 30 seconds, all three at once, each waiting in its receive screen;
  - instructions per paced character, counted by valgrind's callgrind (--instructions):
    each program is run twice under it, fed a few hundred and then some thousand characters
    one a write at 100 a second, and the difference in its instructions (user space only)
    is divided by the difference in characters; steady on a noisy machine, where CPU time
    is not;
  - memory, as proportional set size (PSS: shared pages divided among the processes that map
    them) and private bytes (Private_Clean + Private_Dirty), the largest of the values read
    from /proc/PID/smaps_rollup after each measurement; resident-set size (VmHWM) would
    count every shared library page in full, and is given too (peak RSS);
  - start-up time from exec to the arrival of the first full screen's last text;
  - bytes written to the terminal per received character, paced and in bursts;
  - delay from a character's write to the port to its appearance in the terminal output
    (median, 99th percentile): for lone characters 20 ms apart, and for marker characters
    inside the paced stream;
  - the terminal bytes again, paced and in bursts, with each TERM given by --also-term
    (tmux-256color unless told otherwise), in a second set of the three programs.

    A TERM of tmux-* runs as in a tmux pane (TMUX set, as tmux sets it).

    bench/peers.py [--binary build/zep] [--quick] [--also-term TERM ...] [--instructions]
"""
import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

RATE = 1920
ESCAPE = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b[()*+#%].|\x1b[^\[\]()*+#%]")
# Characters that occur in no other text fed or drawn: each marks one sample of the delay.
# There are more of them than rows on any screen, so a stale copy is never taken for a new one.
MARKERS = b"!\"#$%&'*+,-./:<=>@]^_`{|}~"


class Terminal:
    """The master side of a program's terminal: every byte written to it, with arrival times."""

    def __init__(self, fd):
        self.fd = fd
        self.data = bytearray()
        self.chunks = []  # (offset after the chunk, arrival time)
        self.lock = threading.Lock()
        self.stop = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while not self.stop:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if not ready:
                continue
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                return
            now = time.monotonic()
            with self.lock:
                self.data += chunk
                self.chunks.append((len(self.data), now))

    def size(self):
        with self.lock:
            return len(self.data)

    def last_arrival(self):
        with self.lock:
            return self.chunks[-1][1] if self.chunks else 0.0

    def arrival_of(self, offset):
        """When the byte at `offset` arrived."""
        found = None
        with self.lock:
            for end, when in reversed(self.chunks):
                if end <= offset:
                    break
                found = when
            return found

    def text_find(self, needle, start):
        """Offset of `needle` in the text written after `start`, escape sequences not counted."""
        with self.lock:
            data = bytes(self.data[start:])
        at = 0
        for match in ESCAPE.finditer(data):
            hit = data.find(needle, at, match.start())
            if hit >= 0:
                return start + hit
            at = match.end()
        hit = data.find(needle, at)
        return start + hit if hit >= 0 else -1

    def wait_text(self, needle, start=0, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            at = self.text_find(needle, start)
            if at >= 0:
                return at
            time.sleep(0.0005)
        raise TimeoutError("%r did not appear" % needle)

    def wait_quiet(self, quiet=0.3, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if time.monotonic() - max(self.last_arrival(), 0.0) >= quiet:
                return
            time.sleep(0.02)


def cpu_seconds(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total / 1e9


def memory_kib(pid):
    """(PSS, private) in KiB, from the kernel's sum over every mapping of the process."""
    fields = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            name, _, rest = line.partition(":")
            if rest.strip().endswith("kB"):
                fields[name] = int(rest.split()[0])
    return fields["Pss"], fields["Private_Clean"] + fields["Private_Dirty"]


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class Program:
    def __init__(self, name, folder, term):
        self.name = name
        self.folder = folder
        self.term = term
        self.figures = {"pss": 0, "private": 0, "peak_rss": 0}
        self.wrapper = []  # a command the program runs under (valgrind)

    def note_memory(self):
        pss, private = memory_kib(self.process.pid)
        self.figures["pss"] = max(self.figures["pss"], pss)
        self.figures["private"] = max(self.figures["private"], private)
        self.figures["peak_rss"] = max(self.figures["peak_rss"], peak_rss_kib(self.process.pid))

    def launch(self, command, env):
        term_master, term_slave = pty.openpty()
        fcntl.ioctl(term_slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.line, self.line_slave = self.line_pair
        full_env = dict(os.environ, TERM=self.term, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        for name in ("MINICOM", "TMUX", "STY"):
            full_env.pop(name, None)
        if self.term.startswith("tmux"):
            full_env["TMUX"] = "/tmp/tmux-%d/default,%d,0" % (os.getuid(), os.getpid())
        full_env.update(env)

        def child_setup():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        began = time.monotonic()
        self.process = subprocess.Popen(self.wrapper + command, stdin=term_slave, stdout=term_slave, stderr=term_slave,
                                        cwd=self.folder, env=full_env, preexec_fn=child_setup, close_fds=True)
        os.close(term_slave)
        self.terminal = Terminal(term_master)
        return began

    def open_line(self):
        master, slave = pty.openpty()
        tty.setraw(master)
        self.line_pair = (master, slave)
        return os.ttyname(slave)

    def keys(self, data):
        os.write(self.terminal.fd, data)

    def stop(self):
        if getattr(self, "process", None) is None:
            return
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process = None
        self.terminal.stop = True
        os.close(self.line)
        os.close(self.line_slave)


def start_zep(folder, term, binary, wrapper=()):
    z = Program("zep", folder, term)
    z.wrapper = list(wrapper)
    with open(os.path.join(folder, "PERSNLIZ.TXT"), "wb") as f:
        f.write(b"CQ\r\nDE\r\nUTC\r\n")
    with open(os.path.join(folder, "PARMS.ARF"), "wb") as f:
        f.write(b"19200,N,8,1\r\n")
    port = z.open_line()
    began = z.launch([binary, "--printer", os.path.join(folder, "printer.out"), port], {})
    at = z.terminal.wait_text(b"Enter Choice")
    z.figures["startup"] = z.terminal.arrival_of(at) - began
    z.terminal.wait_quiet(0.2)
    z.keys(b"\x1b[A")           # Up: receive mode
    z.terminal.wait_text(b"RECEIVE")
    z.terminal.wait_quiet(0.2)
    mark = z.terminal.size()
    z.keys(b"\x1b[18;3~")       # Alt-F7: ASCII with the special parameters
    z.terminal.wait_text(b"192", mark)
    return z


def start_picocom(folder, term, _binary, wrapper=()):
    p = Program("picocom", folder, term)
    p.wrapper = list(wrapper)
    port = p.open_line()
    began = p.launch(["picocom", "-b", "19200", "--nolock", port], {"HOME": folder})
    at = p.terminal.wait_text(b"Terminal ready")
    p.figures["startup"] = p.terminal.arrival_of(at) - began
    return p


def start_minicom(folder, term, _binary, wrapper=()):
    m = Program("minicom", folder, term)
    m.wrapper = list(wrapper)
    port = m.open_line()
    began = m.launch(["minicom", "-D", port, "-b", "19200", "-o"], {"HOME": folder})
    at = m.terminal.wait_text(b"for help")  # the status line, drawn last
    m.figures["startup"] = m.terminal.arrival_of(at) - began
    return m


def text(count, marker_every=0):
    """Capital letters, digits and spaces, CR LF every 66 characters; markers when asked."""
    letters = b"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 "
    out = bytearray()
    line = 0
    while len(out) < count:
        row = bytearray((letters * 3)[line % len(letters):][:64])
        if marker_every:
            row[(line * 7) % 60] = MARKERS[line % len(MARKERS)]
        out += row + b"\r\n"
        line += 1
    return bytes(out[:count])


def paced_run(p, data, rate):
    """Writes each character at its due time; returns CPU seconds, terminal bytes, delays."""
    t = p.terminal
    t.wait_quiet()
    mark, cpu = t.size(), cpu_seconds(p.process.pid)
    pending = []  # (marker, output offset when written, time written)
    began = time.monotonic()
    sent = 0
    while sent < len(data):
        due = int((time.monotonic() - began) * rate) + 1
        if due > sent:
            chunk = data[sent:min(due, len(data))]
            offset, now = t.size(), time.monotonic()
            os.write(p.line, chunk)
            for c in chunk:
                if c in MARKERS:
                    pending.append((bytes([c]), offset, now))
            sent += len(chunk)
        wait = began + (sent + 1) / rate - time.monotonic()
        if wait > 0:
            time.sleep(wait)
    t.wait_quiet()
    used = cpu_seconds(p.process.pid) - cpu
    written = t.size() - mark
    delays = []
    for marker, offset, when in pending:
        at = t.text_find(marker, offset)
        if at >= 0:
            delays.append(t.arrival_of(at) - when)
    return used, written, delays


def burst_run(p, data, burst, gap):
    t = p.terminal
    t.wait_quiet()
    mark, cpu = t.size(), cpu_seconds(p.process.pid)
    for at in range(0, len(data), burst):
        os.write(p.line, data[at:at + burst])
        time.sleep(gap)
    t.wait_quiet()
    return cpu_seconds(p.process.pid) - cpu, t.size() - mark


def lone_delays(p, samples):
    t = p.terminal
    t.wait_quiet()
    delays = []
    for i in range(samples):
        marker = MARKERS[i % len(MARKERS):][:1]
        time.sleep(0.02)
        mark, sent = t.size(), time.monotonic()
        os.write(p.line, marker)
        at = t.wait_text(marker, mark, timeout=2.0)
        delays.append(t.arrival_of(at) - sent)
        if i % 40 == 39:
            os.write(p.line, b"\r\n")
    os.write(p.line, b"\r\n")
    return delays


def percentile(values, fraction):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * fraction))] if values else float("nan")


STARTERS = (start_zep, start_picocom, start_minicom)
MAIN_TERM = "xterm-256color"


def start_all(binary, term, folders):
    programs = []
    for start in STARTERS:
        folder = tempfile.mkdtemp(prefix="zep-peers-")
        folders.append(folder)
        programs.append(start(folder, term, binary))
    for p in programs:
        p.terminal.wait_quiet(0.5)
    return programs


def stop_all(programs):
    for p in programs:
        p.stop()


INSTRUCTION_RATE = 100  # characters a second: each its own write and wake-up, under valgrind too


def instructions_for(start, binary, count):
    """The instructions a program runs, start-up and exit included, fed `count` characters."""
    folder = tempfile.mkdtemp(prefix="zep-peers-")
    out = os.path.join(folder, "callgrind.out")
    try:
        p = start(folder, MAIN_TERM, binary, ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out])
        try:
            p.terminal.wait_quiet(0.5)
            paced_run(p, text(count), INSTRUCTION_RATE)
        finally:
            p.stop()
        with open(out) as f:
            for line in f:
                if line.startswith(("totals:", "summary:")):
                    return int(line.split()[1])
        raise RuntimeError("no totals in %s" % out)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def instructions_per_character(start, binary, few=200, many=1200):
    return (instructions_for(start, binary, many) - instructions_for(start, binary, few)) / (many - few)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default=os.path.join("build", "zep"))
    parser.add_argument("--quick", action="store_true", help="shorter runs (about 45 s in all)")
    parser.add_argument("--also-term", action="append", metavar="TERM",
                        help="measure the terminal bytes also with this TERM (default: tmux-256color; "
                             "'none' for no second measurement)")
    parser.add_argument("--instructions", action="store_true",
                        help="only the instructions per paced character, under valgrind (about two minutes)")
    args = parser.parse_args()
    also_terms = [t for t in (args.also_term or ["tmux-256color"]) if t != "none"]
    sys.setswitchinterval(0.0002)  # the reader thread notes arrivals without waiting for the GIL
    for tool in ("picocom", "minicom"):
        if shutil.which(tool) is None:
            sys.exit("%s is not installed: apt-get install picocom minicom" % tool)
    binary = os.path.abspath(args.binary)
    if args.instructions:
        if shutil.which("valgrind") is None:
            sys.exit("valgrind is not installed: apt-get install valgrind")
        print("| What | zep | picocom | minicom |")
        print("|---|---|---|---|")
        counts = [instructions_per_character(start, binary) for start in STARTERS]
        print("| Instructions per paced character (callgrind, %d/s) | %s |"
              % (INSTRUCTION_RATE, " | ".join("%.0f" % c for c in counts)))
        return
    characters = 4000 if args.quick else 10000
    idle_seconds = 5.0 if args.quick else 30.0
    samples = 60 if args.quick else 200
    paced_data = text(characters, marker_every=1)
    burst_data = text(characters)

    folders = []
    programs = []
    extra = {}  # TERM: the programs run with it
    try:
        programs = start_all(binary, MAIN_TERM, folders)

        # Idle: all at once, nothing arriving.
        before = [cpu_seconds(p.process.pid) for p in programs]
        began = time.monotonic()
        time.sleep(idle_seconds)
        elapsed = time.monotonic() - began
        for p, cpu in zip(programs, before):
            p.figures["idle"] = (cpu_seconds(p.process.pid) - cpu) / elapsed
            p.note_memory()

        for p in programs:
            used, written, delays = paced_run(p, paced_data, RATE)
            p.note_memory()
            p.figures["paced_cpu"] = used * 10000 / len(paced_data)
            p.figures["paced_bytes"] = written / len(paced_data)
            p.figures["stream_delay"] = delays
            used, written = burst_run(p, burst_data, 500, 0.25)
            p.note_memory()
            p.figures["burst_cpu"] = used * 10000 / len(burst_data)
            p.figures["burst_bytes"] = written / len(burst_data)
            p.figures["lone_delay"] = lone_delays(p, samples)
            p.note_memory()
        stop_all(programs)

        for term in also_terms:
            extra[term] = start_all(binary, term, folders)
            for p in extra[term]:
                _, written, _ = paced_run(p, paced_data, RATE)
                p.figures["paced_bytes"] = written / len(paced_data)
                _, written = burst_run(p, burst_data, 500, 0.25)
                p.figures["burst_bytes"] = written / len(burst_data)
            stop_all(extra[term])
    finally:
        stop_all(programs)
        for group in extra.values():
            stop_all(group)
        for folder in folders:
            shutil.rmtree(folder, ignore_errors=True)

    ms = lambda v: "%.2f ms" % (1000 * v)  # noqa: E731
    rows = [
        ("CPU s per 10,000 chars, paced %d/s" % RATE, lambda f: "%.4f" % f["paced_cpu"]),
        ("CPU s per 10,000 chars, bursts of 500", lambda f: "%.4f" % f["burst_cpu"]),
        ("Idle CPU, %g s (%% of a core)" % idle_seconds, lambda f: "%.3f %%" % (100 * f["idle"])),
        ("Memory, proportional (PSS)", lambda f: "%d KiB" % f["pss"]),
        ("Memory, private", lambda f: "%d KiB" % f["private"]),
        ("Memory, peak resident (VmHWM)", lambda f: "%d KiB" % f["peak_rss"]),
        ("Start-up to first full screen", lambda f: ms(f["startup"])),
        ("Terminal bytes per char, paced, %s" % MAIN_TERM, lambda f: "%.2f" % f["paced_bytes"]),
        ("Terminal bytes per char, bursts, %s" % MAIN_TERM, lambda f: "%.2f" % f["burst_bytes"]),
        ("Delay, lone chars: median / p99",
         lambda f: "%s / %s" % (ms(percentile(f["lone_delay"], 0.5)), ms(percentile(f["lone_delay"], 0.99)))),
        ("Delay, in the paced stream: median / p99",
         lambda f: "%s / %s" % (ms(percentile(f["stream_delay"], 0.5)), ms(percentile(f["stream_delay"], 0.99)))),
    ]
    print("TERM=%s; %d characters paced and in bursts; delay samples: %d lone, %d in the stream"
          % (MAIN_TERM, characters, samples, len(programs[0].figures["stream_delay"])))
    print()
    print("| What | " + " | ".join(p.name for p in programs) + " |")
    print("|---|" + "---|" * len(programs))
    for label, cell in rows:
        print("| %s | %s |" % (label, " | ".join(cell(p.figures) for p in programs)))
    for term, group in extra.items():
        for kind in ("paced", "burst"):
            label = "Terminal bytes per char, %s, %s" % ("paced" if kind == "paced" else "bursts", term)
            print("| %s | %s |" % (label, " | ".join("%.2f" % p.figures[kind + "_bytes"] for p in group)))


if __name__ == "__main__":
    main()
