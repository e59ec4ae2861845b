#!/usr/bin/env python3
"""Character error rate of `zep --decode` and of minimodem on the very same recordings.

A fixed text (bench/cer_text.txt, 2012 characters: RYRY, calls and answers, contest
exchanges, numbers, a bulletin, plain sentences) is sent at 45.45 baud, 170 Hz shift,
mark 2125 Hz, by bench's own channel simulator (build/zep_channel) through each condition:

  awgn        white Gaussian noise only
  +30hz/-30hz both tones 30 Hz off the decoders' setting (zep's AFC on)
  drift       the tones drift from 0 to +60 Hz over six minutes (the whole text)
  space-6db   the space tone 6 dB below mark
  moderate    two-path Watterson fading, 1 ms, 0.5 Hz Doppler spread (CCIR moderate)
  poor        two-path Watterson fading, 2 ms, 1 Hz Doppler spread (CCIR poor)

SNR is the received signal's mean power against the noise power in 2500 Hz. Each point is
the mean over several seeds (a seed draws the noise and the fading). CER is the edit distance
between the reference and the decoder's text (carriage returns dropped from both: zep
prints a line end as LF, minimodem as LF CR) over the reference's length. The SNR at 1 % and
10 % CER is interpolated on log CER between the two measured points that straddle it.

  --noise MINUTES  also counts the characters each decoder prints from band noise alone
                   (no signal), as false characters per minute.
  --tail           also counts what each decoder prints after a signal ends: the text at
                   0, 3, 6, 10 and 20 dB followed by 60 s of the same noise alone, against
                   the same text without it (mean over the seeds, per condition).

    bench/cer.py [--zep build/zep] [--channel build/zep_channel] [--seeds 3] [--rate 8000]
                 [--conditions=awgn,-30hz] [--quick] [--noise 10] [--tail] [--jobs N]

minimodem: `apt-get install minimodem`; it runs as `minimodem --rx -q -f FILE -M 2125
-S 2295 rtty` (1.5 stop bits, Baudot, its default confidence threshold).
"""
import argparse
import concurrent.futures
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MARK, SHIFT = 2125, 170

CONDITIONS = {
    "awgn": [],
    "+30hz": ["--offset", "30"],
    "-30hz": ["--offset", "-30"],
    "drift": ["--drift", "60", "--drift-time", "360"],
    "space-6db": ["--space-db", "-6"],
    "moderate": ["--fading", "moderate"],
    "poor": ["--fading", "poor"],
}


def snr_points(condition, quick):
    if condition in ("moderate", "poor"):
        points = range(-4, 21, 4) if quick else range(-4, 21, 2)
    else:
        points = range(-11, 0, 2) if quick else range(-12, 1, 1)
    return [float(p) for p in points]


def levenshtein(a, b):
    """Edit distance, bit-parallel (Myers, Hyyrö): one pass over b with len(a)-bit words."""
    m = len(a)
    if m == 0:
        return len(b)
    peq = {}
    for i, c in enumerate(a):
        peq[c] = peq.get(c, 0) | (1 << i)
    full = (1 << m) - 1
    top = 1 << (m - 1)
    pv, mv, score = full, 0, m
    for c in b:
        eq = peq.get(c, 0)
        xv = eq | mv
        xh = (((eq & pv) + pv) ^ pv) | eq
        ph = mv | (~(xh | pv) & full)
        mh = pv & xh
        if ph & top:
            score += 1
        elif mh & top:
            score -= 1
        ph = ((ph << 1) | 1) & full
        mh = (mh << 1) & full
        pv = mh | (~(xv | ph) & full)
        mv = ph & xv
    return score


def decoders(args):
    return {
        "zep": lambda path: [args.zep, "--decode", path],
        "minimodem": lambda path: ["minimodem", "--rx", "-q", "-f", path, "-M", str(MARK),
                                   "-S", str(MARK + SHIFT), "rtty"],
    }


def decode(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    return result.stdout.decode("latin-1").replace("\r", "")


def run_point(args, reference, condition, snr, seed, workdir):
    path = os.path.join(workdir, f"{condition}_{snr:g}_{seed}.wav")
    with open(os.path.join(HERE, "cer_text.txt"), "rb") as text:
        subprocess.run([args.channel, "--rate", str(args.rate), "--snr", str(snr), "--seed", str(seed),
                        *CONDITIONS[condition], "-o", path], stdin=text, check=True)
    try:
        return {name: levenshtein(reference, decode(cmd(path))) / len(reference)
                for name, cmd in decoders(args).items()}
    finally:
        os.unlink(path)


def crossing(points, target):
    """The SNR above which CER stays at or below target, or None when it never gets there."""
    points = sorted(points)
    if not points or points[-1][1] > target:
        return None
    i = len(points) - 1
    while i > 0 and points[i - 1][1] <= target:
        i -= 1
    if i == 0:
        return f"<{points[0][0]:g}"
    (s0, c0), (s1, c1) = points[i - 1], points[i]
    l0, l1, lt = (math.log10(max(c, 1e-5)) for c in (c0, c1, target))
    return f"{s0 + (s1 - s0) * (l0 - lt) / (l0 - l1):.1f}"


def wav_chunks(path):
    with open(path, "rb") as f:
        data = f.read()
    chunks, pos = {}, 12
    while pos + 8 <= len(data):
        size = struct.unpack("<I", data[pos + 4:pos + 8])[0]
        chunks[data[pos:pos + 4]] = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    return chunks


def join_wavs(paths, out):
    """One WAV file of the recordings one after the other (all in the first one's format)."""
    parts = [wav_chunks(p) for p in paths]
    fmt, data = parts[0][b"fmt "], b"".join(p[b"data"] for p in parts)
    with open(out, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


TAIL_SNRS = [0.0, 3.0, 6.0, 10.0, 20.0]


def tail_point(args, condition, snr, seed, workdir):
    """Characters printed after the signal's end: the copy of text then noise against the copy
    of the text alone."""
    stem = os.path.join(workdir, f"tail_{condition}_{snr:g}_{seed}")
    channel = [args.channel, "--rate", str(args.rate), "--snr", str(snr)]
    with open(os.path.join(HERE, "cer_text.txt"), "rb") as text:
        subprocess.run([*channel, "--seed", str(seed), *CONDITIONS[condition], "-o", stem + "a.wav"],
                       stdin=text, check=True)
    subprocess.run([*channel, "--seed", str(seed + 1000), "--noise-only", "60", "-o", stem + "b.wav"],
                   stdin=subprocess.DEVNULL, check=True)
    try:
        join_wavs([stem + "a.wav", stem + "b.wav"], stem + "ab.wav")
        return {name: max(0, len(decode(cmd(stem + "ab.wav"))) - len(decode(cmd(stem + "a.wav"))))
                for name, cmd in decoders(args).items()}
    finally:
        for part in ("a", "b", "ab"):
            if os.path.exists(stem + part + ".wav"):
                os.unlink(stem + part + ".wav")


def false_characters(args, minutes, workdir):
    path = os.path.join(workdir, "noise.wav")
    subprocess.run([args.channel, "--rate", str(args.rate), "--snr", "0", "--noise-only",
                    str(minutes * 60), "-o", path], check=True)
    try:
        return {name: len(decode(cmd(path))) / minutes for name, cmd in decoders(args).items()}
    finally:
        os.unlink(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zep", default=os.path.join(HERE, "..", "build", "zep"))
    parser.add_argument("--channel", default=os.path.join(HERE, "..", "build", "zep_channel"))
    parser.add_argument("--seeds", type=int, default=3)
    parser.add_argument("--rate", type=int, default=8000)
    parser.add_argument("--conditions", default=",".join(CONDITIONS))
    parser.add_argument("--quick", action="store_true", help="every other SNR point")
    parser.add_argument("--noise", type=float, default=0, metavar="MINUTES")
    parser.add_argument("--tail", action="store_true", help="count what is printed after the signal ends")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()
    if shutil.which("minimodem") is None:
        sys.exit("cer.py: minimodem is not installed (apt-get install minimodem)")
    conditions = args.conditions.split(",")
    for c in conditions:
        if c not in CONDITIONS:
            sys.exit(f"cer.py: unknown condition {c}; known: {', '.join(CONDITIONS)}")
    with open(os.path.join(HERE, "cer_text.txt"), encoding="ascii") as f:
        reference = f.read().replace("\r", "")

    names = list(decoders(args))
    results = {}  # (condition, snr) -> name -> [cer per seed]
    with tempfile.TemporaryDirectory() as workdir, \
            concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        jobs = {pool.submit(run_point, args, reference, c, snr, seed, workdir): (c, snr)
                for c in conditions for snr in snr_points(c, args.quick) for seed in range(1, args.seeds + 1)}
        for job in concurrent.futures.as_completed(jobs):
            for name, cer in job.result().items():
                results.setdefault(jobs[job], {}).setdefault(name, []).append(cer)
        tails = {}  # (condition, snr) -> name -> [characters per seed]
        if args.tail:
            jobs = {pool.submit(tail_point, args, c, snr, seed, workdir): (c, snr)
                    for c in conditions for snr in TAIL_SNRS for seed in range(1, args.seeds + 1)}
            for job in concurrent.futures.as_completed(jobs):
                for name, count in job.result().items():
                    tails.setdefault(jobs[job], {}).setdefault(name, []).append(count)
        noise = false_characters(args, args.noise, workdir) if args.noise > 0 else None

    print(f"CER in %, mean of {args.seeds} seeds, {len(reference)} characters, {args.rate} Hz, "
          f"45.45 baud, {SHIFT} Hz shift\n")
    summary = []
    for c in conditions:
        print(f"### {c}\n\n| SNR dB | " + " | ".join(names) + " |\n|---:|" + "---:|" * len(names))
        curves = {n: [] for n in names}
        for snr in snr_points(c, args.quick):
            row = []
            for n in names:
                cer = sum(results[(c, snr)][n]) / args.seeds
                curves[n].append((snr, cer))
                row.append(f"{100 * cer:.2f}")
            print(f"| {snr:g} | " + " | ".join(row) + " |")
        print()
        summary.append((c, {n: (crossing(curves[n], 0.01), crossing(curves[n], 0.10)) for n in names}))
    print("### SNR (dB) at 1 % and 10 % CER\n")
    print("| condition | " + " | ".join(f"{n} 1 % | {n} 10 %" for n in names) + " |")
    print("|---|" + "---:|---:|" * len(names))
    for c, points in summary:
        print(f"| {c} | " + " | ".join(f"{points[n][0] or '-'} | {points[n][1] or '-'}" for n in names) + " |")
    if tails:
        print(f"\n### Characters printed after the signal ends (then 60 s of noise), mean of {args.seeds} seeds\n")
        print("| condition | SNR dB | " + " | ".join(names) + " |\n|---|---:|" + "---:|" * len(names))
        for c in conditions:
            for snr in TAIL_SNRS:
                counts = tails[(c, snr)]
                print(f"| {c} | {snr:g} | " + " | ".join(f"{sum(counts[n]) / args.seeds:.1f}" for n in names) + " |")
    if noise is not None:
        print(f"\n### False characters per minute of band noise alone ({args.noise:g} min)\n")
        print("| " + " | ".join(names) + " |\n|" + "---:|" * len(names))
        print("| " + " | ".join(f"{noise[n]:.1f}" for n in names) + " |")


if __name__ == "__main__":
    main()
