#!/usr/bin/env python3
"""Times shell commands in alternation (A B C A B C ...), so that the load of a shared machine
falls on every command alike, and prints each command's median with its ratio to the last
command given (the yardstick). Not part of the tests.

  bench/alternate.py [--runs N] [--warmup N] [--prepare CMD] LABEL=COMMAND ...

--prepare runs before every run of every command, untimed (e.g. removing an output folder).
The commands' output goes to /dev/null; a command that fails ends the benchmark.
"""
import argparse
import statistics
import subprocess
import sys
import time


def run(command, prepare):
    if prepare:
        subprocess.run(prepare, shell=True, check=True)
    start = time.perf_counter()
    done = subprocess.run(command, shell=True, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (done.returncode, command,
                                           done.stderr.decode(errors="replace")))
    return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--prepare", default="")
    parser.add_argument("commands", nargs="+", metavar="LABEL=COMMAND")
    args = parser.parse_args()
    commands = []
    for item in args.commands:
        label, sep, command = item.partition("=")
        if not sep:
            sys.exit("expected LABEL=COMMAND: " + item)
        commands.append((label, command))
    for _ in range(args.warmup):
        for _, command in commands:
            run(command, args.prepare)
    times = {label: [] for label, _ in commands}
    for _ in range(args.runs):
        for label, command in commands:
            times[label].append(run(command, args.prepare))
    yardstick = statistics.median(times[commands[-1][0]])
    for label, _ in commands:
        values = times[label]
        median = statistics.median(values)
        print("- %s: median %.3f s (%.3f to %.3f, %d runs), %.2f x %s"
              % (label, median, min(values), max(values), len(values), median / yardstick,
                 commands[-1][0]))


if __name__ == "__main__":
    main()
