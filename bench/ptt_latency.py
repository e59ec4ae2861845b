#!/usr/bin/env python3
"""Key-up and unkey through a real rig daemon on loopback (rigctld with the dummy rig, keyed
by its own command), timed by bench/zep_ptt.cpp: how long the program's thread is held, and
how long until the daemon's answer is read.

    bench/ptt_latency.py [--rounds 200] [--build build]
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from audioserver import RigDaemon  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--build", default="build")
    args = parser.parse_args()
    with RigDaemon() as rig:
        run = subprocess.run([os.path.join(args.build, "zep_ptt"), "--ptt", rig.ptt_spec(),
                              "--rounds", str(args.rounds)], timeout=600)
    return run.returncode


if __name__ == "__main__":
    sys.exit(main())
