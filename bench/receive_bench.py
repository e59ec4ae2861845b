#!/usr/bin/env python3
"""Receive-mode figures of zep: the real binary on a pseudo-terminal of its own (80x25,
TERM=xterm-256color) with a second pseudo-terminal as the serial port, fed from here.

Reports, for ASCII at 19200 baud (special parameters 19200,N,8,1 from PARMS.ARF):
  - characters lost, paced at 1920 characters a second and in a burst of 100,000;
  - CPU seconds per thousand received characters;
  - bytes written to the terminal per received character;
  - delay from a byte's arrival to the cursor glyph after it in the terminal output.
And, for ASCII at 300 baud, the characters lost over an absence in the menu: 30 characters
a second for ten minutes while the menu shows, then back to receive mode.

    bench/receive_bench.py [--binary build/zep] [--characters 20000] [--burst 100000]
                           [--absence-seconds 600] [--case all|receive|absence]
"""
import argparse
import fcntl
import os
import pty
import shutil
import struct
import subprocess
import tempfile
import termios
import time
import tty

from peers import Terminal, cpu_seconds

GLYPH = "\u263c".encode()  # the cursor glyph follows every character shown


def start(binary, folder, args=()):
    term_master, term_slave = pty.openpty()
    fcntl.ioctl(term_slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    line_master, line_slave = pty.openpty()
    tty.setraw(line_master)
    port = os.ttyname(line_slave)

    def child_setup():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    env = dict(os.environ, TERM="xterm-256color")
    process = subprocess.Popen([binary, "--printer", os.path.join(folder, "printer.out")] + list(args) + [port],
                               stdin=term_slave, stdout=term_slave, stderr=term_slave, cwd=folder,
                               env=env, preexec_fn=child_setup, close_fds=True)
    os.close(term_slave)
    return process, Terminal(term_master), line_master, line_slave


def stop(process, terminal, line, line_slave, folder):
    process.terminate()
    process.wait(timeout=10)
    terminal.stop = True
    os.close(line)
    os.close(line_slave)
    shutil.rmtree(folder, ignore_errors=True)


def text(count):
    """Printable text with a line feed every 64 characters."""
    letters = b"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 "
    out = bytearray()
    while len(out) < count:
        out += letters[len(out) % len(letters):][:63] + b"\n"
    return bytes(out[:count])


def capture_expected(sent):
    return sent.replace(b"\n", b"\r\n")


def wait_captured(path, size, quiet=3.0):
    """Until the capture file holds `size` bytes, or has not grown for `quiet` seconds."""
    last, since = -1, time.monotonic()
    while True:
        now = os.path.getsize(path) if os.path.exists(path) else 0
        if now >= size:
            return
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since > quiet:
            return
        time.sleep(0.05)


def lost_count(expected, captured):
    """Characters of `expected` missing from `captured` (0 only when they are equal)."""
    if captured == expected:
        return 0
    return max(len(expected) - len(captured), 1)


def receive_figures(args):
    folder = tempfile.mkdtemp(prefix="zep-bench-")
    with open(os.path.join(folder, "PERSNLIZ.TXT"), "wb") as f:
        f.write(b"CQ\r\nDE\r\nUTC\r\n")
    with open(os.path.join(folder, "PARMS.ARF"), "wb") as f:
        f.write(b"19200,N,8,1\r\n")
    process, terminal, line, line_slave = start(os.path.abspath(args.binary), folder)
    try:
        terminal.wait_text(b"Enter Choice")
        os.write(terminal.fd, b"\x1b[A")           # Up: receive mode
        terminal.wait_text(b"RECEIVE")
        os.write(terminal.fd, b"\x1b[18;3~")       # Alt-F7: ASCII with PARMS.ARF
        terminal.wait_text(b"192")  # the label "1920A"; unchanged cells are not redrawn
        os.write(terminal.fd, b"\x1b[13~")         # F3: capture on
        time.sleep(0.5)

        # Delay from arrival to the glyph that follows the character on screen.
        delays = []
        for i in range(args.samples):
            mark = terminal.size()
            sent = time.monotonic()
            os.write(line, b"abcdefghij"[i % 10:i % 10 + 1])
            terminal.wait_text(GLYPH, mark)
            delays.append(time.monotonic() - sent)
            time.sleep(0.01)
        os.write(line, b"\n")
        time.sleep(0.3)
        delays.sort()

        def paced_run(data, rate):
            mark, cpu, began = terminal.size(), cpu_seconds(process.pid), time.monotonic()
            chunk = max(1, rate // 100)
            for at in range(0, len(data), chunk):
                os.write(line, data[at:at + chunk])
                target = began + (at + chunk) / rate
                pause = target - time.monotonic()
                if pause > 0:
                    time.sleep(pause)
            time.sleep(1.0)
            return cpu_seconds(process.pid) - cpu, terminal.size() - mark

        capture = os.path.join(folder, "RECEIVE.TXT")
        before_paced = os.path.getsize(capture)
        paced = text(args.characters)
        paced_cpu, paced_bytes = paced_run(paced, 1920)
        wait_captured(capture, before_paced + len(capture_expected(paced)))
        with open(capture, "rb") as f:
            paced_lost = lost_count(capture_expected(paced), f.read()[before_paced:])

        before_burst = os.path.getsize(capture)
        burst = text(args.burst)
        mark, cpu = terminal.size(), cpu_seconds(process.pid)
        began = time.monotonic()
        os.write(line, burst)
        wait_captured(capture, before_burst + len(capture_expected(burst)))
        burst_seconds = time.monotonic() - began
        burst_cpu, burst_bytes = cpu_seconds(process.pid) - cpu, terminal.size() - mark
        with open(capture, "rb") as f:
            burst_lost = lost_count(capture_expected(burst), f.read()[before_burst:])

        os.write(terminal.fd, b"\x1b[13~")         # F3: capture off
        time.sleep(0.5)
        with open(capture, "rb") as f:
            captured = f.read()
        expected = capture_expected(b"abcdefghij" * (args.samples // 10) + b"abcdefghij"[:args.samples % 10]
                                    + b"\n" + paced + burst) + b"\x1a"

        print("zep receive figures (ASCII 19200,N,8,1 on a pseudo-terminal)")
        print("  delay byte -> screen: median %.2f ms, 99th percentile %.2f ms (%d samples)"
              % (1000 * delays[len(delays) // 2], 1000 * delays[int(len(delays) * 0.99)], len(delays)))
        print("  paced 1920 chars/s, %d chars: %.3f CPU s per 1000 chars, %.2f terminal bytes per char, "
              "%d lost" % (len(paced), 1000 * paced_cpu / len(paced), paced_bytes / len(paced), paced_lost))
        print("  burst of %d chars: taken in %.2f s, %.3f CPU s per 1000 chars, %.2f terminal bytes "
              "per char, %d lost" % (len(burst), burst_seconds, 1000 * burst_cpu / len(burst),
                                     burst_bytes / len(burst), burst_lost))
        print("  characters lost in all: %d%s" % (lost_count(expected, captured), "" if captured == expected
                                                  else " (capture file differs from what was sent)"))
    finally:
        stop(process, terminal, line, line_slave, folder)


def absence_figures(args):
    folder = tempfile.mkdtemp(prefix="zep-bench-")
    with open(os.path.join(folder, "PERSNLIZ.TXT"), "wb") as f:
        f.write(b"CQ\r\nDE\r\nUTC\r\n")
    process, terminal, line, line_slave = start(os.path.abspath(args.binary), folder, ["--speed", "300"])
    try:
        terminal.wait_text(b"Enter Choice")
        os.write(terminal.fd, b"\x1b[A")           # Up: receive mode, 300 baud ASCII
        terminal.wait_text(b"RECEIVE")
        os.write(terminal.fd, b"\x1b[13~")         # F3: capture on
        time.sleep(0.5)  # only the changed cells of the indicator are drawn
        mark = terminal.size()
        os.write(terminal.fd, b"\x1b[21~")         # F10: the menu
        terminal.wait_text(b"Enter Choice", mark)
        rate = 30
        data = text(rate * args.absence_seconds)
        began = time.monotonic()
        for at in range(len(data)):
            pause = began + at / rate - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            os.write(line, data[at:at + 1])
        absent = time.monotonic() - began
        mark = terminal.size()
        os.write(terminal.fd, b"\x1b[A")           # Up: back to receive mode
        terminal.wait_text(b"RECEIVE", mark)
        capture = os.path.join(folder, "RECEIVE.TXT")
        wait_captured(capture, len(capture_expected(data)))
        with open(capture, "rb") as f:
            lost = lost_count(capture_expected(data), f.read())
        print("zep absence in the menu (ASCII 300 baud on a pseudo-terminal)")
        print("  %d chars at %d chars/s over %.0f s in the menu, then receive mode: %d lost"
              % (len(data), rate, absent, lost))
    finally:
        stop(process, terminal, line, line_slave, folder)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join("build", "zep"))
    parser.add_argument("--characters", type=int, default=20000)
    parser.add_argument("--burst", type=int, default=100000)
    parser.add_argument("--samples", type=int, default=300)
    parser.add_argument("--absence-seconds", type=int, default=600)
    parser.add_argument("--case", choices=["all", "receive", "absence"], default="all")
    args = parser.parse_args()
    if args.case in ("all", "receive"):
        receive_figures(args)
    if args.case in ("all", "absence"):
        absence_figures(args)


if __name__ == "__main__":
    main()
