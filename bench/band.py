#!/usr/bin/env python3
"""zep's terminal unit against minimodem on the band as it is: many senders' shapes, neighbours,
carriers, strong stations keying up, overs with noise between, on the very same recordings.

Every recording is made by bench's channel simulator (build/zep_channel) from the text of
bench/cer_text.txt (2012 characters) at 45.45 baud, 170 Hz shift, mark 2125 Hz, 8 kHz, or from
minimodem's own transmitted audio (--input); each point is run with several seeds (a seed draws
the noise, the fading, the sender's gaps and phases, and a station's start). SNR is the wanted
signal's mean power against the noise power in 2500 Hz (see bench/snr_check.py for an
independent measurement). CER is the edit distance to the text over its length, carriage
returns dropped.

The decoders, as an operator runs them:
  zep        build/zep --decode FILE (AFC on; `--afc off` in the afc-off case)
  minimodem  minimodem --rx -q -f FILE -M 2125 -S 2295 rtty (its defaults: 1.5 stop elements)
Where the sender's stop length differs, a third column runs minimodem with --stopbits set to
the sender's: its defaults frame 1.5 stop elements, and a stop shorter than that breaks its
framing; the verdict compares zep with minimodem's defaults.

Cases (--cases NAME,...; all by default):
  awgn, +30hz, -30hz, drift, space-6db   SNR sweep -12 to 0 dB and +10 dB: CER per point with
        the spread over seeds, and the SNR at 1 % and 10 % CER per seed (mean, min-max)
  moderate, poor   two-path fading, SNR -4 to +20 dB
  stop1, stop1.42, stop2, stop2.5, mm-stop1.5, mm-stop2.5, gaps, hard, free, jump
        senders: stop length (1.42: a mechanical teleprinter), minimodem --tx --stopbits 1.5
        and 2.5, a keyboard sender's idle gaps, hard keying, free-running oscillators, a phase
        jump at each tone change: CER at +10, 0, -3, -5 dB and a few more for the 1 % SNR
  neighbour-alone  nothing on the set tones, one station 200, 250, 300 Hz above or below (its
        SNR +10 dB): characters printed a minute
  neighbour  the wanted station and one 250 Hz above or below, 6 dB stronger: CER at +10, 0 dB
  carrier    an unmodulated carrier 300 Hz below the mark, 10 dB stronger: CER at +10, 0 dB
  afc-off    the signal 5 Hz and 15 Hz off at -3 dB, zep with --afc off (zep with AFC on beside)
  strong     +25, +30, +40 dB after 5 to 20 s (drawn) of the same noise alone, 4x the seeds:
        recordings where a decoder prints almost nothing (< 10 % of the text), first lines
        with a shift error, CER
  overs      the text as 24 overs, 5 s of noise alone before each, at 0, +10, +20 dB: overs
        whose first line has a shift error, overs lost, CER
  noise      characters printed a minute from band noise alone (5 minutes a seed)
  tail       characters printed after the signal ends (the text, then 60 s of noise alone,
        against the text alone) at 0, 3, 6, 10, 20 dB

A line "has a shift error" when at least two of its characters come out as the other shift's
character on the same code (a letter as its figure, or a figure as its letter) and the line
is otherwise copied (at most 30 % of it wrong on the codes). An over is lost when fewer than
half of its characters are found in the copy on the codes. Each over's part of the copy is
found by aligning the copy with the text on the codes (difflib), between the copied characters
around it.

    bench/band.py [--zep build/zep] [--channel build/zep_channel] [--seeds 10] [--jobs N]
                  [--rate 8000] [--cases a,b] [--quick]
"""
import argparse
import concurrent.futures
import difflib
import itertools
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading

from cer import MARK, SHIFT, decode, join_wavs, levenshtein, wav_chunks

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "cer_text.txt")

# A figure to the letter on the same code (United States teletype figures, and ITA2's where
# they differ), so that a copy in the wrong shift still aligns with the text.
FIGURE_LETTER = {f: l for l, fs in {
    "A": "-", "B": "?", "C": ":", "D": "$", "E": "3", "F": "!", "G": "&", "H": "#", "I": "8", "J": "'",
    "K": "(", "L": ")", "M": ".", "N": ",", "O": "9", "P": "0", "Q": "1", "R": "4", "S": "\a", "T": "5",
    "U": "7", "V": ";=", "W": "2", "X": "/", "Y": "6", "Z": "\"+"}.items() for f in fs}
UNSHIFT = str.maketrans(FIGURE_LETTER)


def unshift(text):
    return text.translate(UNSHIFT)


# --- the cases ------------------------------------------------------------------------------

ZEP, ZEP_AFC_OFF, MM = "zep", "zep --afc off", "minimodem"


def mm_stop(n):
    return f"minimodem --stopbits {n:g}"


def sweep(lowest, highest, step, quick):
    points = list(range(lowest, highest + 1, step * 2 if quick else step))
    return [float(p) for p in points] + ([10.0] if highest < 10 else [])


SENDER_SNRS = [10.0, 5.0, 0.0, -3.0, -5.0, -7.0, -9.0]


def cases(quick):
    """name -> (kind, decoders, points); a point is (label, channel options, extra)."""
    c = {}
    awgn_like = {"awgn": [], "+30hz": ["--offset", "30"], "-30hz": ["--offset", "-30"],
                 "drift": ["--drift", "60", "--drift-time", "360"], "space-6db": ["--space-db", "-6"]}
    for name, options in awgn_like.items():
        c[name] = ("sweep", [ZEP, MM], [(snr, ["--snr", f"{snr:g}", *options], {})
                                        for snr in sweep(-12, 0, 1, quick)])
    for name in ("moderate", "poor"):
        c[name] = ("sweep", [ZEP, MM], [(snr, ["--snr", f"{snr:g}", "--fading", name], {})
                                        for snr in sweep(-4, 20, 2, quick)])
    senders = {"stop1": (["--stop", "1"], 1), "stop1.42": (["--stop", "1.42"], 1.42),
               "stop2": (["--stop", "2"], 2), "stop2.5": (["--stop", "2.5"], 2.5),
               "gaps": (["--gaps"], None), "hard": (["--transition", "0"], None),
               "free": (["--oscillator", "free"], None), "jump": (["--oscillator", "jump"], None)}
    snrs = SENDER_SNRS[:5] if quick else SENDER_SNRS
    for name, (options, stop) in senders.items():
        decoders = [ZEP, MM] + ([mm_stop(stop)] if stop is not None else [])
        c[name] = ("sweep", decoders, [(snr, ["--snr", f"{snr:g}", *options], {}) for snr in snrs])
    for stop in (1.5, 2.5):
        decoders = [ZEP, MM] + ([mm_stop(stop)] if stop != 1.5 else [])
        c[f"mm-stop{stop:g}"] = ("sweep", decoders, [(snr, ["--snr", f"{snr:g}"], {"minimodem_tx": stop})
                                                    for snr in snrs])
    c["neighbour-alone"] = ("rate", [ZEP, MM], [
        (f"{hz:+d} Hz", ["--snr", "10", "--neighbour", str(hz), "--no-wanted"], {})
        for hz in (250, -250, 200, -200, 300, -300)])
    c["neighbour"] = ("cer", [ZEP, MM], [
        (f"{hz:+d} Hz +6 dB, SNR {snr:+g}", ["--snr", f"{snr:g}", "--neighbour", str(hz), "--neighbour-db", "6"], {})
        for hz in (250, -250) for snr in (10.0, 0.0)])
    c["carrier"] = ("cer", [ZEP, MM], [
        (f"-300 Hz +10 dB, SNR {snr:+g}", ["--snr", f"{snr:g}", "--carrier", "-300", "--carrier-db", "10"], {})
        for snr in (10.0, 0.0)])
    c["afc-off"] = ("cer", [ZEP_AFC_OFF, MM, ZEP], [
        (f"{hz:g} Hz off, SNR -3", ["--snr", "-3", "--offset", str(hz)], {}) for hz in (5, 15)])
    c["strong"] = ("start", [ZEP, MM], [(f"SNR {snr:+g}", ["--snr", f"{snr:g}"], {"lead": (5, 20)})
                                        for snr in (25.0, 30.0, 40.0)])
    c["overs"] = ("overs", [ZEP, MM], [(f"SNR {snr:+g}", ["--snr", f"{snr:g}", "--overs", "24", "--gap", "5"],
                                        {"overs": 24}) for snr in (0.0, 10.0, 20.0)])
    c["noise"] = ("rate", [ZEP, MM], [("noise alone", ["--snr", "0", "--noise-only", "300"], {"no_text": True})])
    c["tail"] = ("tail", [ZEP, MM], [(f"SNR {snr:+g}", ["--snr", f"{snr:g}"], {})
                                     for snr in (0.0, 3.0, 6.0, 10.0, 20.0)])
    return c


def command(args, decoder, path):
    if decoder == ZEP:
        return [args.zep, "--decode", path]
    if decoder == ZEP_AFC_OFF:
        return [args.zep, "--decode", path, "--afc", "off"]
    stop = ["--stopbits", decoder.rsplit(" ", 1)[1]] if decoder.startswith(mm_stop(1)[:-1]) else []
    return ["minimodem", "--rx", "-q", "-f", path, "-M", str(MARK), "-S", str(MARK + SHIFT), *stop, "rtty"]


# --- one recording --------------------------------------------------------------------------

class Bench:
    def __init__(self, args, workdir):
        self.args, self.workdir = args, workdir
        with open(TEXT, encoding="ascii") as f:
            self.reference = f.read().replace("\r", "")
        self.tx_lock, self.tx_files = threading.Lock(), {}
        self.names = itertools.count()

    def minimodem_tx(self, stop):
        """minimodem's own transmitted audio of the text, made once."""
        with self.tx_lock:
            if stop not in self.tx_files:
                path = os.path.join(self.workdir, f"minimodem_tx_{stop:g}.wav")
                with open(TEXT, "rb") as text:
                    subprocess.run(["minimodem", "--tx", "-f", path, "-R", str(self.args.rate), "-M", str(MARK),
                                    "-S", str(MARK + SHIFT), "--stopbits", f"{stop:g}", "rtty"],
                                   stdin=text, check=True)
                self.tx_files[stop] = path
            return self.tx_files[stop]

    def make(self, path, options, extra, seed):
        channel = [self.args.channel, "--rate", str(self.args.rate), "--seed", str(seed), *options]
        if "minimodem_tx" in extra:
            channel += ["--input", self.minimodem_tx(extra["minimodem_tx"])]
        if "lead" in extra:
            channel += ["--lead", f"{random.Random(seed).uniform(*extra['lead']):.2f}"]
        with open(os.devnull if extra.get("no_text") or "minimodem_tx" in extra else TEXT, "rb") as text:
            subprocess.run([*channel, "-o", path], stdin=text, check=True)

    def run(self, kind, decoders, point, seed):
        """One recording, every decoder: decoder -> its figures."""
        label, options, extra = point
        path = os.path.join(self.workdir, f"{next(self.names)}.wav")
        paths = [path]
        try:
            self.make(path, options, extra, seed)
            if kind == "tail":
                noise = path + ".noise.wav"
                paths += [noise, path + ".tail.wav"]
                subprocess.run([self.args.channel, "--rate", str(self.args.rate), "--snr", options[1], "--seed",
                                str(seed + 1000), "--noise-only", "60", "-o", noise], check=True)
                join_wavs([path, noise], paths[2])
                return {d: {"chars": max(0, len(decode(command(self.args, d, paths[2]))) -
                                         len(decode(command(self.args, d, path))))} for d in decoders}
            minutes = seconds_of(path) / 60
            return {d: self.score(kind, decode(command(self.args, d, path)), minutes, extra) for d in decoders}
        finally:
            for p in paths:
                if os.path.exists(p):
                    os.unlink(p)

    def score(self, kind, copy, minutes, extra):
        if kind == "rate":
            return {"per_minute": len(copy) / minutes}
        figures = {"cer": levenshtein(self.reference, copy) / len(self.reference)}
        if kind == "start":
            figures["silent"] = len(copy) < 0.1 * len(self.reference)
            figures["shifted"] = overs_of(self.reference, copy, 1)[0]
        elif kind == "overs":
            figures["shifted"], figures["lost"] = overs_of(self.reference, copy, extra["overs"])
        return figures


def seconds_of(path):
    chunks = wav_chunks(path)
    fmt = chunks[b"fmt "]
    rate, bits = int.from_bytes(fmt[4:8], "little"), int.from_bytes(fmt[14:16], "little")
    return len(chunks[b"data"]) / (bits // 8) / rate


def over_spans(reference, overs):
    """[(first, first line's end, end)] in the reference, split as zep_channel --overs splits."""
    lines = reference.splitlines(keepends=True)
    starts = [0]
    for line in lines:
        starts.append(starts[-1] + len(line))
    n = len(lines)
    return [(starts[i * n // overs], starts[i * n // overs + 1], starts[(i + 1) * n // overs]) for i in range(overs)]


def overs_of(reference, copy, overs):
    """(overs whose first line has a shift error, overs lost)."""
    ref_codes, copy_codes = unshift(reference), unshift(copy)
    at = [-1] * len(reference)  # reference position -> copy position, where aligned
    matcher = difflib.SequenceMatcher(None, ref_codes, copy_codes, autojunk=False)
    for a, b, size in matcher.get_matching_blocks():
        for k in range(size):
            at[a + k] = b + k

    def part(first, end):
        before = next((at[i] + 1 for i in range(first - 1, -1, -1) if at[i] >= 0), 0)
        after = next((at[i] for i in range(end, len(reference)) if at[i] >= 0), len(copy))
        return copy[before:max(before, after)]

    shifted = lost = 0
    for first, line_end, end in over_spans(reference, overs):
        line = reference[first:line_end]
        if sum(1 for i in range(first, end) if at[i] >= 0) < 0.5 * (end - first):
            lost += 1
            continue
        copied = part(first, line_end)
        on_codes = levenshtein(unshift(line), unshift(copied))
        if on_codes <= 0.3 * len(line) and levenshtein(line, copied) - on_codes >= 2:
            shifted += 1
    return shifted, lost


# --- the tables -----------------------------------------------------------------------------

def spread(values, scale=1.0, digits=2):
    values = [v * scale for v in values]
    mean = sum(values) / len(values)
    if min(values) == max(values):
        return f"{mean:.{digits}f}"
    return f"{mean:.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f})"


def crossing(curve, target):
    """The SNR (float) above which CER stays at or below target: interpolated on log CER;
    -inf when already there at the lowest point, None when never."""
    curve = sorted(curve)
    if not curve or curve[-1][1] > target:
        return None
    i = len(curve) - 1
    while i > 0 and curve[i - 1][1] <= target:
        i -= 1
    if i == 0:
        return float("-inf")
    (s0, c0), (s1, c1) = curve[i - 1], curve[i]
    l0, l1, lt = (math.log10(max(c, 1e-5)) for c in (c0, c1, target))
    return s0 + (s1 - s0) * (l0 - lt) / (l0 - l1)


def crossings_text(values, lowest):
    """Per-seed crossings: mean and min-max of those found; how many below the sweep or never."""
    found = [v for v in values if v is not None and v != float("-inf")]
    notes = []
    below = sum(1 for v in values if v == float("-inf"))
    never = sum(1 for v in values if v is None)
    if below:
        notes.append(f"{below} below {lowest:g}")
    if never:
        notes.append(f"{never} never")
    text = spread(found, digits=1) if found else "–"
    return text + (f" [{', '.join(notes)}]" if notes else "")


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|---|" + "---:|" * (len(header) - 1)]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines)


def mean_of(results, label, decoder, key):
    return sum(r[decoder][key] for r in results[label]) / len(results[label])


def ten_db_text(cers, where=""):
    """The summary's "at most 1 % at +10 dB" cell from the CER of every seed at that point."""
    if not cers:
        return "–"
    mean = sum(cers) / len(cers)
    return f"{'yes' if mean <= 0.01 else 'no'} ({100 * mean:.2f} %, worst {100 * max(cers):.2f}{where})"


def is_ten_db(label):
    return label == 10.0 or (isinstance(label, str) and label.endswith("SNR +10"))


def cer_report(name, kind, decoders, points, results):
    """CER per point; for a sweep also the 1 % and 10 % SNR. The first decoder is the one judged."""
    labels = [label for label, _, _ in points]
    show = (lambda label: f"{label:g}") if kind == "sweep" else str
    out = ["CER in %, mean (min–max) over seeds\n",
           table(["SNR dB" if kind == "sweep" else "point"] + decoders,
                 [[show(label)] + [spread([r[d]["cer"] for r in results[label]], 100) for d in decoders]
                  for label in labels])]
    judged = decoders[0]
    worse = [show(label) for label in labels
             if mean_of(results, label, judged, "cer") > mean_of(results, label, MM, "cer") + 0.002]
    verdict = "yes" if not worse else "no: " + ", ".join(worse)
    if kind == "sweep":
        lowest, rows, at_one = min(labels), [], {}
        for d in decoders:
            seeds = range(len(results[lowest]))
            per_seed = {t: [crossing([(label, results[label][i][d]["cer"]) for label in labels], t) for i in seeds]
                        for t in (0.01, 0.10)}
            mean_curve = [(label, mean_of(results, label, d, "cer")) for label in labels]
            at_one[d] = crossing(mean_curve, 0.01)
            rows.append([d] + [crossings_text(per_seed[t], lowest) for t in (0.01, 0.10)] +
                        [fmt_crossing(crossing(mean_curve, t), lowest) for t in (0.01, 0.10)])
        out += ["\nSNR (dB) at 1 % and 10 % CER: per seed, mean (min–max); and of the mean curve\n",
                table(["decoder", "1 % per seed", "10 % per seed", "1 % of mean", "10 % of mean"], rows)]
        z, m = at_one[judged], at_one[MM]
        if z is not None and m is not None:
            verdict = ("yes" if z <= m + 0.2 and not worse else "no") + \
                f" (1 %: {fmt_crossing(z, lowest)} against {fmt_crossing(m, lowest)} dB" + \
                ("; worse at " + ", ".join(worse) if worse else "") + ")"
        elif z is None and m is not None:
            verdict = "no (zep never reaches 1 %)"
    tens = [ten_db_text([r[d]["cer"] for label in labels if is_ten_db(label) for r in results[label]])
            for d in (judged, MM)]
    return out, [name, verdict, *tens]


def rate_report(name, kind, decoders, points, results):
    key, unit = ("per_minute", "characters a minute") if kind == "rate" else ("chars", "characters after the end")
    labels = [label for label, _, _ in points]
    out = [f"{unit}, mean (min–max) over seeds\n",
           table(["point"] + decoders, [[label] + [spread([r[d][key] for r in results[label]], digits=1)
                                                   for d in decoders] for label in labels])]
    worse = [label for label in labels
             if mean_of(results, label, ZEP, key) > 1.1 * mean_of(results, label, MM, key) + 1]
    return out, [name, "yes" if not worse else "no: " + ", ".join(worse), "–", "–"]


def count_report(name, kind, decoders, points, results):
    """Strong starts and overs: recordings silent or overs lost, first lines shifted, CER."""
    missing = "silent" if kind == "start" else "lost"
    n = len(results[points[0][0]])
    per = 1 if kind == "start" else points[0][2]["overs"]
    head = ["point"] + [f"{d} {column}" for d in decoders for column in ("CER %", missing, "shifted")]
    rows, worse = [], []
    for label, _, _ in points:
        row = [label]
        for d in decoders:
            rs = [r[d] for r in results[label]]
            row += [spread([r["cer"] for r in rs], 100), f"{sum(r[missing] for r in rs)} of {n * per}",
                    f"{sum(r['shifted'] for r in rs)} of {n * per}"]
        rows.append(row)
        total = lambda d, key: sum(r[d][key] for r in results[label])
        if (total(ZEP, missing) > total(MM, missing) or total(ZEP, "shifted") > total(MM, "shifted") or
                mean_of(results, label, ZEP, "cer") > mean_of(results, label, MM, "cer") + 0.002):
            worse.append(label)
    what = "recordings; silent: under 10 % of the text printed" if kind == "start" else \
        f"overs ({per} a recording); lost: under half of the over found"
    out = [f"{n} seeds a point; counts of {what}; shifted: first line with a shift error\n", table(head, rows)]
    # The strong case's weakest point is +25 dB: its column shows that one.
    ten = points[0][0] if kind == "start" else next(label for label, _, _ in points if is_ten_db(label))
    where = f", at {ten}" if kind == "start" else ""
    tens = [ten_db_text([r[d]["cer"] for r in results[ten]], where) for d in (ZEP, MM)]
    return out, [name, "yes" if not worse else "no: " + ", ".join(worse), *tens]


def report(name, kind, decoders, points, results):
    """The case's markdown, and its summary row (case, verdict, zep at +10 dB, minimodem at +10 dB)."""
    make = {"sweep": cer_report, "cer": cer_report, "rate": rate_report, "tail": rate_report,
            "start": count_report, "overs": count_report}[kind]
    out, row = make(name, kind, decoders, points, results)
    return f"### {name}\n\n" + "\n".join(out) + "\n", row


def fmt_crossing(value, lowest):
    if value is None:
        return "never"
    if value == float("-inf"):
        return f"<{lowest:g}"
    return f"{value:.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zep", default=os.path.join(HERE, "..", "build", "zep"))
    parser.add_argument("--channel", default=os.path.join(HERE, "..", "build", "zep_channel"))
    parser.add_argument("--seeds", type=int, default=None, help="seeds a point (10; 3 with --quick); "
                        "the strong case takes four times as many")
    parser.add_argument("--rate", type=int, default=8000)
    parser.add_argument("--cases", default=None, help="comma-separated; all by default")
    parser.add_argument("--quick", action="store_true", help="fewer points and seeds")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()
    if shutil.which("minimodem") is None:
        sys.exit("band.py: minimodem is not installed (apt-get install minimodem)")
    seeds = args.seeds or (3 if args.quick else 10)
    known = cases(args.quick)
    chosen = args.cases.split(",") if args.cases else list(known)
    for c in chosen:
        if c not in known:
            sys.exit(f"band.py: unknown case {c}; known: {', '.join(known)}")

    results = {c: {} for c in chosen}  # case -> point label -> [decoder -> figures, per seed in order]
    with tempfile.TemporaryDirectory() as workdir, \
            concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        bench = Bench(args, workdir)
        jobs = {}
        for c in chosen:
            kind, decoders, points = known[c]
            n = seeds * 4 if kind == "start" else seeds
            for point in points:
                results[c][point[0]] = [None] * n
                for seed in range(1, n + 1):
                    jobs[pool.submit(bench.run, kind, decoders, point, seed)] = (c, point[0], seed)
        for job in concurrent.futures.as_completed(jobs):
            c, label, seed = jobs[job]
            results[c][label][seed - 1] = job.result()

    print(f"zep ({args.zep}) against minimodem, {args.rate} Hz, 45.45 baud, {SHIFT} Hz shift, mark {MARK} Hz, "
          f"{seeds} seeds a point\n")
    summary = []
    for c in chosen:
        kind, decoders, points = known[c]
        text, row = report(c, kind, decoders, points, results[c])
        print(text)
        summary.append(row)
    print("### Summary\n")
    print("zep at or better than minimodem: CER at every point within 0.2 % of minimodem's, and in a sweep "
          "the SNR at 1 % CER of the mean curve within 0.2 dB; counts, no more than minimodem's; "
          "rates, within 10 % + 1 of minimodem's. Against minimodem with its defaults.\n")
    print(table(["case", "zep at or better than minimodem", "zep ≤ 1 % at +10 dB", "minimodem ≤ 1 % at +10 dB"],
                summary))


if __name__ == "__main__":
    main()
