#!/usr/bin/env python3
"""Runs each test of the given GoogleTest programs alone, with local midnight a few seconds after it
starts: the tests must hold whatever the hour. A program run replays its recording in virtual time
from the real now, so a test that takes its date from the wall clock (rather than pinning it with a
script's `clock`, or reading the day file the report names) stores under one date and looks under
another.

  midnight_test.py [--seconds 2,5] [--every] [--jobs N] [--filter PATTERN] [--shard I/N]
                   PROGRAM [PROGRAM ...]

Each test runs under a time-zone rule (such as MID-0:54:18) made as it starts, so that local
midnight falls some seconds later: the tests take the numbers of --seconds in turn, or, with
--every, each test runs once for each number. Several tests run at once (--jobs, default: the
cores it may use). --filter is passed to GoogleTest as --gtest_filter when listing. --shard I/N
runs only every N-th test from the I-th (1 <= I <= N), so that N such runs, side by side, run
each test once. Prints each failure with its output and how to run it again, then the counts.
This is how the build runs the tests that run the program (zz_test's MIDNIGHT), so each of them
runs once, across midnight, rather than once whole and once more here."""

import argparse
import math
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

# A bound only a hung test reaches, so that it is named rather than ended with the whole check.
TEST_LIMIT = 900


def listed_tests(program, pattern):
    command = [program, "--gtest_list_tests"] + (["--gtest_filter=" + pattern] if pattern else [])
    listing = subprocess.run(command, stdout=subprocess.PIPE, text=True, check=True).stdout
    tests, suite = [], None
    for line in listing.splitlines():
        name = line.split("#", 1)[0].rstrip()
        if not name:
            continue
        if not name.startswith(" "):
            suite = name.strip()
        else:
            tests.append(suite + name.strip())
    return tests


def zone_with_midnight_in(seconds):
    """A fixed-offset rule under which local midnight falls `seconds` (to within one) from now,
    its offset within twelve hours of UTC."""
    midnight = math.ceil(time.time() + seconds)
    east = -midnight % 86400
    sign, offset = ("-", east) if east <= 43200 else ("+", 86400 - east)
    return "MID%s%d:%02d:%02d" % (sign, offset // 3600, offset // 60 % 60, offset % 60)


def shard(items, which):
    """Every N-th item from the I-th, for a --shard of I/N; None for a shard out of range."""
    index, count = (int(n) for n in which.split("/"))
    return items[index - 1::count] if 1 <= index <= count else None


def run_one(program, test, seconds):
    zone = zone_with_midnight_in(seconds)
    env = dict(os.environ, TZ=zone, LC_ALL="C.UTF-8")
    started = time.monotonic()
    try:
        run = subprocess.run([program, "--gtest_filter=" + test], cwd=os.path.dirname(program), env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace",
                             timeout=TEST_LIMIT)
        failed = run.returncode != 0
        output = run.stdout
    except subprocess.TimeoutExpired as expired:
        failed = True
        output = (expired.stdout or b"").decode(errors="replace") + "\ndid not end within %d s" % TEST_LIMIT
    return program, test, seconds, zone, failed, time.monotonic() - started, output


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", default="2,5", help="when midnight falls after a test starts")
    parser.add_argument("--every", action="store_true", help="each test with each of --seconds")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--filter", default="")
    parser.add_argument("--shard", default="1/1", help="I/N: every N-th test from the I-th")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    offsets = [float(s) for s in args.seconds.split(",")]
    if shard([], args.shard) is None:
        parser.error("--shard %s: I must be from 1 to N" % args.shard)
    work = []
    for program in args.programs:
        program = os.path.abspath(program)
        tests = shard(listed_tests(program, args.filter), args.shard)
        if args.every:
            work += [(program, test, s) for s in offsets for test in tests]
        else:
            work += [(program, test, offsets[i % len(offsets)]) for i, test in enumerate(tests)]
    if not work:
        print("no test matches")
        return 1
    started = time.monotonic()
    failures = []
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for program, test, seconds, zone, failed, took, output in pool.map(lambda w: run_one(*w), work):
            if failed:
                failures.append(test)
                print("FAILED %s, midnight %g s in (TZ=%s), after %.1f s; again: %s %s --seconds %g --filter '%s'\n%s"
                      % (test, seconds, zone, took, sys.argv[0], program, seconds, test, output), flush=True)
    print("%d test runs in %.0f s; midnight %s s after %s started" % (
        len(work), time.monotonic() - started, args.seconds, "each" if args.every else "each in turn"))
    print("%d passed, %d failed" % (len(work) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
