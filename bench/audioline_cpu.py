#!/usr/bin/env python3
"""CPU of a line of tones, all of zep's threads counted (the kernel's run time of each task in
/proc/PID/task, wake-ups as the voluntary context switches of every task):

  - on wav:IN.wav, receive mode, IN a contact made by zep's own encoder at 48 kHz heard in
    real time; and the same with IN silent (the DSP's floor, with the timer's wake-ups);
  - on audio:pulse, through a sound server in user space with null sinks (as the e2e tests
    start one), in the menu, in receive mode with silence and in the menu after it (the line
    still open for receive); and minimodem --rx on the same source beside it, for scale.

    bench/audioline_cpu.py [--seconds 60] [--binary build/zep] [--only wav|pulse]
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from idle_cpu import wakeups  # noqa: E402  every thread's
from peers import cpu_seconds  # noqa: E402

LINE = "CQ CQ DE DL1ABC DL1ABC K UR RST 599 NR 0042 QTH MUNICH 73\n"


def threads(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def report(what, pid, seconds):
    before, woken, start = cpu_seconds(pid), wakeups(pid), time.monotonic()
    time.sleep(seconds)
    used, elapsed = cpu_seconds(pid) - before, time.monotonic() - start
    woken = wakeups(pid) - woken
    print("%-28s %.3f CPU seconds in %.1f s = %.2f %% of a core, %.1f wake-ups a second, %d threads"
          % (what, used, elapsed, 100 * used / elapsed, woken / elapsed, threads(pid)), flush=True)


def recording(binary, seconds, text):
    folder = harness.tempfile.mkdtemp(prefix="zep-bench-")
    path = os.path.join(folder, "in.wav")
    body = (LINE * int(seconds * 6.1 / len(LINE) + 2)) if text else ""
    subprocess.run([binary, "--encode", "--rate", "48000", "-o", path], input=body.encode(), check=True)
    with open(path, "rb") as f:
        data = f.read()
    shutil.rmtree(folder, True)
    return data


def on_files(binary, seconds):
    for text in (True, False):
        files = {"PERSNLIZ.TXT": harness.PERSONAL, "in.wav": recording(binary, seconds + 5, text)}
        with harness.Zep(files=files, serial=False, args=["--speed", "60", "wav:in.wav"]) as z:
            z.wait_for("Enter Choice:")
            z.keys("Up")
            z.wait_for("RECEIVE", row=1)
            if text:
                z.wait_for("DL1ABC", timeout=20)
            report("wav: receive, " + ("signal" if text else "silence"), z.pid(), seconds)


def on_pulse(seconds):
    from audioserver import AudioServer
    with AudioServer() as audio:
        with audio.applied(**audio.zep_side()):
            z = harness.Zep(files={"PERSNLIZ.TXT": harness.PERSONAL}, serial=False,
                            args=["--speed", "60", "audio:pulse"])
        try:
            z.wait_for("Enter Choice:")
            time.sleep(1)
            report("audio:pulse menu", z.pid(), seconds)
            z.keys("Up")
            z.wait_for("RECEIVE", row=1)
            time.sleep(1)
            report("audio:pulse receive, silence", z.pid(), seconds)
            z.keys("F10")  # the line stays open for receive: heard and buffered
            z.wait_for("Enter Choice:")
            time.sleep(1)
            report("audio:pulse menu after receive", z.pid(), seconds)
        finally:
            z.close()
        if shutil.which("minimodem") is None:
            print("minimodem is not installed: no figure beside zep's")
            return
        peer = audio.start(["minimodem", "--rx", "rtty", "-q"], source="zep_rx.monitor")
        time.sleep(2)
        if peer.poll() is not None:
            print("minimodem ended at once:", audio.log_of(peer))
            return
        report("minimodem --rx rtty, silence", peer.pid, seconds)
        audio.stop(peer)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--binary", default=os.path.join("build", "zep"))
    parser.add_argument("--only", choices=("wav", "pulse"))
    args = parser.parse_args()
    harness.BINARY = args.binary
    if args.only != "pulse":
        on_files(os.path.abspath(args.binary), args.seconds)
    if args.only != "wav":
        on_pulse(args.seconds)


if __name__ == "__main__":
    main()
