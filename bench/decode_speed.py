#!/usr/bin/env python3
"""`zep --decode` against `minimodem --rx` on the same recordings: CPU time as times real time,
and peak memory.

Recordings (bench's channel simulator, the text of bench/cer_text.txt, 404 s, at 0 dB in
white noise): 8 kHz float and 48 kHz 16-bit WAV; for memory also 20 minutes at 48 kHz 16-bit
(three such recordings end to end). Each program decodes each file --runs times, the two
taking turns; a run's CPU time is its child's user + system time (os.wait4), and the file's
length over it is the speed in times real time (mean and min-max over the runs). The ratio is
zep's mean speed over minimodem's. Peak memory is the resident set's high-water mark (shared
library pages counted in full) of one more run under /usr/bin/time (`time -f %M`): a child
spawned from this script would report this script's own high-water mark where that is higher,
as the kernel keeps the larger across exec.

    bench/decode_speed.py [--zep build/zep] [--channel build/zep_channel] [--runs 5]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from cer import MARK, SHIFT, join_wavs
from band import seconds_of

HERE = os.path.dirname(os.path.abspath(__file__))


def commands(zep, path):
    return {"zep": [zep, "--decode", path],
            "minimodem": ["minimodem", "--rx", "-q", "-f", path, "-M", str(MARK), "-S", str(MARK + SHIFT), "rtty"]}


def cpu_seconds(command):
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(command, stdout=null, stderr=null)
        _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"decode_speed.py: {' '.join(command)} exited with {os.waitstatus_to_exitcode(status)}")
    return usage.ru_utime + usage.ru_stime


def peak_mib(command):
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, check=True)
    return int(result.stderr.decode().split()[-1]) / 1024


def make(channel, path, rate, seed, pcm16):
    with open(os.path.join(HERE, "cer_text.txt"), "rb") as text:
        subprocess.run([channel, "--rate", str(rate), "--snr", "0", "--seed", str(seed), *(["--pcm16"] if pcm16 else []),
                        "-o", path], stdin=text, check=True)


def spread(values, digits=0):
    mean = sum(values) / len(values)
    return mean, f"{mean:.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zep", default=os.path.join(HERE, "..", "build", "zep"))
    parser.add_argument("--channel", default=os.path.join(HERE, "..", "build", "zep_channel"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    if shutil.which("minimodem") is None or not os.access("/usr/bin/time", os.X_OK):
        sys.exit("decode_speed.py: needs minimodem and /usr/bin/time (apt-get install minimodem time)")
    with tempfile.TemporaryDirectory() as workdir:
        files = {}
        for label, rate, pcm16 in (("8 kHz float", 8000, False), ("48 kHz 16-bit", 48000, True)):
            files[label] = os.path.join(workdir, f"{rate}.wav")
            make(args.channel, files[label], rate, 1, pcm16)
        parts = [files["48 kHz 16-bit"]]
        for seed in (2, 3):
            parts.append(os.path.join(workdir, f"48000_{seed}.wav"))
            make(args.channel, parts[-1], 48000, seed, True)
        files["48 kHz 16-bit, 20 min"] = os.path.join(workdir, "long.wav")
        join_wavs(parts, files["48 kHz 16-bit, 20 min"])

        print("| file | seconds | zep × real time | minimodem × real time | zep / minimodem | "
              "zep peak RSS MiB | minimodem peak RSS MiB |\n|---|---:|---:|---:|---:|---:|---:|")
        for label, path in files.items():
            seconds = seconds_of(path)
            speeds = {"zep": [], "minimodem": []}
            for _ in range(args.runs):
                for name, command in commands(args.zep, path).items():
                    speeds[name].append(seconds / max(cpu_seconds(command), 1e-6))
            rss = {name: peak_mib(command) for name, command in commands(args.zep, path).items()}
            (z, zt), (m, mt) = spread(speeds["zep"]), spread(speeds["minimodem"])
            print(f"| {label} | {seconds:.0f} | {zt} | {mt} | {z / m:.2f} | {rss['zep']:.1f} | {rss['minimodem']:.1f} |")


if __name__ == "__main__":
    main()
