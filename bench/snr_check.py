#!/usr/bin/env python3
"""The channel simulator's --snr against an independent measurement with sox.

For each rate and SNR, and a few seeds, the simulator makes the same signal twice with the same
seed: clean (no --snr) and noisy (--snr DB). The noise is the noisy recording less the clean
one scaled to it (the scale is the projection of the one on the other: noise and signal are
uncorrelated, and the simulator writes each file at its own level). sox then measures:

  signal  `sox clean.wav -n trim 1 -1 stats`: RMS level of the keyed part (the idle second at each
          end left out, as the simulator does), times the scale
  noise   `sox noise.wav -n sinc -t 50 200-2700 stats`: RMS in 2500 Hz (sox's windowed-sinc
          band-pass, its -6 dB points at 200 and 2700 Hz, 50 Hz transitions: its noise bandwidth
          is then 2500 Hz within 0.3 %; at sox's default transitions it is 2470 Hz at 8 kHz and
          2330 Hz at 48 kHz, 0.05 and 0.3 dB short); and, as a second figure, the RMS over the whole
          band scaled to 2500 Hz (white noise: power in proportion to bandwidth)

and the SNR is their ratio in dB, set beside the --snr asked for.

    bench/snr_check.py [--channel build/zep_channel] [--rates 8000,48000] [--snrs -10,0,10] [--seeds 3]

sox: `apt-get install sox`.
"""
import argparse
import array
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

from cer import wav_chunks

HERE = os.path.dirname(os.path.abspath(__file__))


def samples(path):
    chunks = wav_chunks(path)
    if int.from_bytes(chunks[b"fmt "][0:2], "little") != 3:
        sys.exit(f"snr_check.py: {path}: not float samples")
    return array.array("f", chunks[b"data"])


def write_float(path, values, rate):
    data = array.array("f", values).tobytes()
    fmt = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def rms(path, *effects):
    result = subprocess.run(["sox", path, "-n", *effects, "stats"], stderr=subprocess.PIPE, check=True)
    return 10 ** (float(re.search(r"^RMS lev dB\s+(\S+)", result.stderr.decode(), re.M).group(1)) / 20)


def measure(channel, text, rate, snr, seed, workdir):
    clean, noisy, noise = (os.path.join(workdir, f"{n}.wav") for n in ("clean", "noisy", "noise"))
    base = [channel, "--rate", str(rate), "--seed", str(seed)]
    subprocess.run([*base, "-o", clean], input=text, check=True)
    subprocess.run([*base, "--snr", f"{snr:g}", "-o", noisy], input=text, check=True)
    s, x = samples(clean), samples(noisy)
    scale = sum(a * b for a, b in zip(s, x)) / sum(a * a for a in s)
    write_float(noise, (b - scale * a for a, b in zip(s, x)), rate)
    signal = scale * rms(clean, "trim", "1", "-1")
    in_band = rms(noise, "sinc", "-t", "50", "200-2700")
    whole = rms(noise) * math.sqrt(2500 / (rate / 2))
    return 20 * math.log10(signal / in_band), 20 * math.log10(signal / whole)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--channel", default=os.path.join(HERE, "..", "build", "zep_channel"))
    parser.add_argument("--rates", default="8000,48000")
    parser.add_argument("--snrs", default="-10,0,10")
    parser.add_argument("--seeds", type=int, default=3)
    args = parser.parse_args()
    if shutil.which("sox") is None:
        sys.exit("snr_check.py: sox is not installed (apt-get install sox)")
    with open(os.path.join(HERE, "cer_text.txt"), "rb") as f:
        text = b"".join(f.readlines()[:12])  # about a minute: enough for a tenth of a dB
    print("| rate Hz | --snr dB | sox, sinc -t 50 200-2700: mean (min–max) | difference dB | "
          "whole band scaled to 2500 Hz | difference dB |\n|---:|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as workdir:
        for rate in (int(r) for r in args.rates.split(",")):
            for snr in (float(s) for s in args.snrs.split(",")):
                got = [measure(args.channel, text, rate, snr, seed, workdir) for seed in range(1, args.seeds + 1)]
                band, whole = ([g[i] for g in got] for i in (0, 1))
                mean = lambda v: sum(v) / len(v)
                print(f"| {rate} | {snr:g} | {mean(band):.2f} ({min(band):.2f}–{max(band):.2f}) | "
                      f"{mean(band) - snr:+.2f} | {mean(whole):.2f} ({min(whole):.2f}–{max(whole):.2f}) | "
                      f"{mean(whole) - snr:+.2f} |")


if __name__ == "__main__":
    main()
