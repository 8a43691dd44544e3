#!/usr/bin/env python3
"""Start-up to a visible window: CPU time and peak memory of programs run alternately.

startup.py [--runs N] [--name TITLE] LABEL=COMMAND ...

Each round starts every COMMAND once, in turn, waits until its process shows a window whose
title contains TITLE, kills it at once and takes what the kernel counted for it (user + system
CPU of all its threads, peak resident memory). Prints per label the median over the rounds, and
one line "LABEL: cpu MS ms, peak MIB MiB" each. Needs DISPLAY.

With --at-map LIB (the build's libvantel_map_cpu.so), each program is instead stopped by that
library at its first window mapped, and the CPU is what it had taken by then: the watcher's
polling, and what the program does while it waits to be found, no longer count.
"""
import argparse
import os
import shlex
import signal
import statistics
import subprocess
import sys
import time


def visible(pid, title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", title],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    return found.returncode == 0 and found.stdout.strip() != b""


def once(command, title, limit_s=30.0):
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + limit_s
    shown = False
    while time.monotonic() < deadline:
        if child.poll() is not None:
            break
        if visible(child.pid, title):
            shown = True
            break
        time.sleep(0.002)
    if child.returncode is None:
        os.kill(child.pid, signal.SIGKILL)
    _, _, usage = os.wait4(child.pid, 0)
    child.returncode = -9
    if not shown:
        raise RuntimeError(f"{command[0]}: no window titled {title!r} within {limit_s:.0f} s")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def once_at_map(command, preload, limit_s=30.0):
    env = dict(os.environ, LD_PRELOAD=preload)
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
                          timeout=limit_s, check=False)
    for line in done.stderr.decode(errors="replace").splitlines():
        if line.startswith("cpu at map: "):
            cpu, _, peak = line[len("cpu at map: "):].partition(" ms, peak ")
            return float(cpu) / 1000.0, float(peak.split()[0])
    raise RuntimeError(f"{command[0]}: mapped no window (exit status {done.returncode})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--name", default="PLEXA-Vantel")
    parser.add_argument("--at-map", metavar="LIB", help="stop each at its first window mapped, through LIB")
    parser.add_argument("programs", nargs="+", help="LABEL=COMMAND")
    args = parser.parse_args()
    programs = []
    for p in args.programs:
        label, _, command = p.partition("=")
        if not command:
            parser.error(f"{p}: want LABEL=COMMAND")
        programs.append((label, shlex.split(command)))
    cpu = {label: [] for label, _ in programs}
    peak = {label: [] for label, _ in programs}
    def measure(command):
        return once_at_map(command, args.at_map) if args.at_map else once(command, args.name)

    for label, command in programs:  # one unmeasured start each: files into the page cache
        measure(command)
    for _ in range(args.runs):
        for label, command in programs:
            c, m = measure(command)
            cpu[label].append(c)
            peak[label].append(m)
    for label, _ in programs:
        print(f"{label}: cpu {1000 * statistics.median(cpu[label]):.1f} ms, "
              f"peak {statistics.median(peak[label]):.1f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
