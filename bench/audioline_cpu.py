#!/usr/bin/env python3
"""CPU of live reception on a line of tones: zep in receive mode on wav:IN.wav, IN a contact
made by zep's own encoder at 48 kHz and heard in real time, measured from /proc over a period
of signal; and the same with IN silent (the DSP's floor, with the timer's wake-ups).

    bench/audioline_cpu.py [--seconds 60] [--binary build/zep]
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from idle_cpu import wakeups  # noqa: E402
from peers import cpu_seconds  # noqa: E402

LINE = "CQ CQ DE DL1ABC DL1ABC K UR RST 599 NR 0042 QTH MUNICH 73\n"


def recording(binary, seconds, text):
    folder = harness.tempfile.mkdtemp(prefix="zep-bench-")
    path = os.path.join(folder, "in.wav")
    body = (LINE * int(seconds * 6.1 / len(LINE) + 2)) if text else ""
    subprocess.run([binary, "--encode", "--rate", "48000", "-o", path], input=body.encode(), check=True)
    with open(path, "rb") as f:
        data = f.read()
    harness.shutil.rmtree(folder, True)
    return data


def measure(binary, seconds, text):
    files = {"PERSNLIZ.TXT": harness.PERSONAL, "in.wav": recording(binary, seconds + 5, text)}
    with harness.Zep(files=files, serial=False, args=["--speed", "60", "wav:in.wav"]) as z:
        z.wait_for("Enter Choice:")
        z.keys("Up")
        z.wait_for("RECEIVE", row=1)
        if text:
            z.wait_for("DL1ABC", timeout=20)
        pid = z.pid()
        before, woken, start = cpu_seconds(pid), wakeups(pid), time.monotonic()
        time.sleep(seconds)
        used, elapsed = cpu_seconds(pid) - before, time.monotonic() - start
        woken = wakeups(pid) - woken
        print("%-8s %.3f CPU seconds in %.1f s = %.2f %% of a core, %.1f wake-ups a second"
              % ("signal" if text else "silence", used, elapsed, 100 * used / elapsed, woken / elapsed))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--binary", default=os.path.join("build", "zep"))
    args = parser.parse_args()
    harness.BINARY = args.binary
    for text in (True, False):
        measure(os.path.abspath(args.binary), args.seconds, text)


if __name__ == "__main__":
    main()
