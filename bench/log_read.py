#!/usr/bin/env python3
"""How long zep takes to read a contact log at start-up (the dupe check and the next serial
number come from it): a log of N records, as another logger might have written it, read by
the real binary, which then stops at a port that does not exist. Prints the time and the peak
memory of each run, and their spread.

    bench/log_read.py [--records 100000] [--runs 10] [--binary build/zep]
"""
import argparse
import os
import random
import resource
import shutil
import statistics
import subprocess
import tempfile
import time


def write_log(path, records, seed=1):
    rng = random.Random(seed)
    with open(path, "w") as f:
        f.write("a log of another program\n<ADIF_VER:5>3.1.4 <PROGRAMID:5>OTHER <EOH>\n")
        for i in range(records):
            call = "%s%d%s" % (rng.choice(["K", "W", "DL", "G", "JA"]), rng.randrange(10),
                               "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(3)))
            nr = str(i + 1)
            f.write("<CALL:%d>%s <QSO_DATE:8>20261220 <TIME_ON:6>120000 <MODE:4>RTTY <RST_SENT:3>599 "
                    "<RST_RCVD:3>599 <STX:%d>%s <FREQ:9>14.083500 <BAND:3>20m <EOR>\n" % (len(call), call, len(nr), nr))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--records", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--binary", default=os.path.join(os.path.dirname(__file__), "..", "build", "zep"))
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="zep-log-bench-")
    try:
        log = os.path.join(folder, "big.adi")
        write_log(log, args.records)
        seconds, peaks = [], []
        for _ in range(args.runs):
            start = time.perf_counter()
            got = subprocess.run([os.path.abspath(args.binary), "--log", log, os.path.join(folder, "no-port")],
                                 capture_output=True)
            seconds.append(time.perf_counter() - start)
            peaks.append(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
            if b"the log" in got.stderr:
                raise SystemExit("the log was refused: %s" % got.stderr.decode())
        print("%d records (%.1f MB): %.3f s median, %.3f to %.3f s over %d runs; peak RSS %d kB"
              % (args.records, os.path.getsize(log) / 1e6, statistics.median(seconds), min(seconds),
                 max(seconds), args.runs, max(peaks)))
    finally:
        shutil.rmtree(folder, True)


if __name__ == "__main__":
    main()
