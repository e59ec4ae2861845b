#!/usr/bin/env python3
"""What the waterfall costs: zep on wav:IN.wav in receive mode, IN a contact in white noise,
on a pseudo-terminal of its own (no tmux between: every byte zep writes is counted) of 80x25
(no rows below the PC screen: no waterfall) and 80x50 (25 rows of it), each run in turn,
with TERM xterm-256color (the shades in 256 colours) and xterm (eight). Reports the terminal
output in bytes a second and the CPU share of a core (every thread), median and spread over
the runs, and the waterfall's extra.

    bench/waterfall_cost.py [--seconds 20] [--runs 5] [--binary build/zep]
"""
import argparse
import array
import fcntl
import os
import pty
import random
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import PERSONAL  # noqa: E402
from peers import cpu_seconds  # noqa: E402

LINE = "CQ CQ DE DL1ABC DL1ABC K UR RST 599 NR 0042 QTH MUNICH 73\n"


def noisy_recording(binary, folder, seconds, snr_db=10, seed=1):
    clean = os.path.join(folder, "clean.wav")
    text = LINE * int(seconds * 6.1 / len(LINE) + 2)
    subprocess.run([binary, "--encode", "--rate", "8000", "-o", clean], input=text.encode(), check=True)
    with open(clean, "rb") as f:
        data = f.read()
    header, samples = data[:44], array.array("h", data[44:])
    rng = random.Random(seed)
    power = sum(s * s for s in samples[:80000]) / 80000
    sigma = (power / 10 ** (snr_db / 10)) ** 0.5
    noisy = array.array("h", (max(-32768, min(32767, int(s + rng.gauss(0, sigma)))) for s in samples))
    path = os.path.join(folder, "in.wav")
    with open(path, "wb") as f:
        f.write(header + noisy.tobytes())
    return path


def run(binary, folder, rows, term, seconds):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execve(binary, [binary, "--speed", "60", "wav:in.wav"], dict(os.environ, TERM=term, LANG="C.UTF-8", LC_ALL="C.UTF-8"))
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
    seen = b""
    try:
        def read_for(duration, until=None):
            nonlocal seen
            count, end = 0, time.monotonic() + duration
            while time.monotonic() < end:
                ready, _, _ = select.select([fd], [], [], max(0, end - time.monotonic()))
                if ready:
                    chunk = os.read(fd, 65536)
                    count += len(chunk)
                    if until is not None:
                        seen = (seen + chunk)[-4096:]
                        if until in seen:
                            return count
            return count
        read_for(10, b"Enter Choice:")
        os.write(fd, b"\x1b[A")  # Up: receive mode
        read_for(10, b"RECEIVE")
        read_for(3)  # the waterfall fills, the decoder settles
        before, start = cpu_seconds(pid), time.monotonic()
        count = read_for(seconds)
        elapsed = time.monotonic() - start
        return count / elapsed, 100 * (cpu_seconds(pid) - before) / elapsed
    finally:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)
        os.close(fd)


def spread(values):
    return "%.2f (%.2f to %.2f)" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--binary", default=os.path.join("build", "zep"))
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    folder = tempfile.mkdtemp(prefix="zep-waterfall-")
    try:
        with open(os.path.join(folder, "PERSNLIZ.TXT"), "wb") as f:
            f.write(PERSONAL)
        noisy_recording(binary, folder, args.runs * 4 * (args.seconds + 20))
        for term in ("xterm-256color", "xterm"):
            figures = {25: ([], []), 50: ([], [])}
            for _ in range(args.runs):
                for rows in (25, 50):
                    rate, cpu = run(binary, folder, rows, term, args.seconds)
                    figures[rows][0].append(rate)
                    figures[rows][1].append(cpu)
            for rows in (25, 50):
                print("%-15s 80x%d: %s bytes/s, %s %% of a core" % (term, rows, spread(figures[rows][0]), spread(figures[rows][1])))
            extra = [b - a for a, b in zip(figures[25][1], figures[50][1])]
            bytes_extra = [b - a for a, b in zip(figures[25][0], figures[50][0])]
            print("%-15s the waterfall's extra: %s bytes/s, %s %% of a core" % (term, spread(bytes_extra), spread(extra)), flush=True)
    finally:
        shutil.rmtree(folder, True)


if __name__ == "__main__":
    main()
