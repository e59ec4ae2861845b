#!/usr/bin/env python3
"""Idle CPU of zep waiting in the menu, in receive mode, in transmit mode and in receive mode
once its serial port has vanished (the failure is shown and zep waits calmly, not spinning;
and how soon F10 then brings the menu):
runs the real binary in tmux at 80x25 and reads its run time from /proc over a quiet period.

    bench/idle_cpu.py [--seconds 30] [--binary build/zep]
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from peers import cpu_seconds  # noqa: E402  the kernel's run time, in nanoseconds


def wakeups(pid):
    """Voluntary context switches of every thread of `pid` so far."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--binary", default=os.path.join("build", "zep"))
    args = parser.parse_args()
    harness.BINARY = args.binary
    with harness.Zep(files={"PERSNLIZ.TXT": harness.PERSONAL}) as z:
        z.wait_for("Enter Choice:")
        pid = z.pid()
        for mode, key, shown in [("menu", None, None), ("receive", "Up", "RECEIVE"), ("transmit", "Down", "TRANSMIT")]:
            if key:
                z.keys(key)
                z.wait_for(shown)
                time.sleep(1)
            measure(pid, mode, args.seconds)
        z.keys("Up")
        z.wait_for("RECEIVE", row=1)
        os.close(z.master)
        os.close(z.slave)
        z.master = z.slave = None
        z.wait_for("Input/output error")
        time.sleep(1)
        measure(pid, "unplugged", args.seconds)
        start = time.monotonic()
        z.keys("F10")
        z.wait_for("Enter Choice:")
        print("unplugged: F10 to the menu in %.0f ms (screen polled every 50 ms)"
              % (1000 * (time.monotonic() - start)))


def measure(pid, mode, seconds):
    before, woken, start = cpu_seconds(pid), wakeups(pid), time.monotonic()
    time.sleep(seconds)
    used, elapsed = cpu_seconds(pid) - before, time.monotonic() - start
    woken = wakeups(pid) - woken
    print("%-9s idle: %.4f CPU seconds in %.1f s = %.3f %% of a core, %.1f wake-ups a second"
          % (mode, used, elapsed, 100 * used / elapsed, woken / elapsed))

if __name__ == "__main__":
    main()
