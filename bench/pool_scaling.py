#!/usr/bin/python3
"""Interleaved headless runs of one save slot with one and with two workers.

    bench/pool_scaling.py ROUNDS DEMO_DIR SLOT ORLIMAR... [--console null|slow]

Each ORLIMAR runs `--calc --save SLOT` in copies of DEMO_DIR whose config.toml
sets max_thread to 1 and to 2, round by round, so that a slow phase of the
machine hits every build alike. Per build and worker count: the medians of the
wall time, of the run's own time (the summary's "time="), of the main process's
CPU time (all its threads) and of the workers' CPU time, then the ratio of the
median wall times (one worker over two).

--console slow sends standard error (the console log) to a pipe read 4 KiB per
0.5 ms (about 8 MB/s, a slow terminal); the default is /dev/null.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TICKS = os.sysconf("SC_CLK_TCK")


def installation(demo_dir, workers, root):
    target = os.path.join(root, f"demo_w{workers}")
    shutil.copytree(demo_dir, target, ignore=shutil.ignore_patterns("logs"))
    config = os.path.join(target, "config.toml")
    with open(config, encoding="utf-8") as f:
        text = f.read()
    text, found = re.subn(r"(?m)^#? *max_thread *=.*$", f"max_thread = {workers}", text)
    if found == 0:
        raise SystemExit(f"{config}: no max_thread line")
    with open(config, "w", encoding="utf-8") as f:
        f.write(text)
    return target


def read_slowly(stream):
    while stream.read1(4096):
        time.sleep(0.0005)


def run(program, directory, slot, slow_console):
    """Wall, run time, main CPU and workers' CPU of one run (seconds)."""
    start = time.monotonic()
    process = subprocess.Popen([program, "--calc", "--save", str(slot)], cwd=directory,
                               stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE if slow_console else subprocess.DEVNULL)
    reader = None
    if slow_console:
        reader = threading.Thread(target=read_slowly, args=(process.stderr,))
        reader.start()
    summary = process.stdout.read().decode("utf-8", "replace")
    # Wait without reaping: the ended process still shows its own CPU time and
    # that of the workers it reaped.
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    wall = time.monotonic() - start
    with open(f"/proc/{process.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    user, system, children_user, children_system = (int(x) / TICKS for x in fields[11:15])
    process.wait()
    if reader:
        reader.join()
    if process.returncode != 0:
        raise SystemExit(f"{program} ended with {process.returncode}")
    found = re.search(r"time=([0-9.]+)s", summary)
    return wall, float(found.group(1)) if found else float("nan"), user + system, children_user + children_system


def main():
    args = sys.argv[1:]
    slow_console = False
    if "--console" in args:
        at = args.index("--console")
        slow_console = args[at + 1] == "slow"
        del args[at:at + 2]
    if len(args) < 4:
        raise SystemExit(__doc__)
    rounds, demo_dir, slot, programs = int(args[0]), args[1], int(args[2]), args[3:]
    with tempfile.TemporaryDirectory() as root:
        directories = {n: installation(demo_dir, n, root) for n in (1, 2)}
        results = {}
        for _ in range(rounds):
            for program in programs:
                for workers in (1, 2):
                    results.setdefault((program, workers), []).append(
                        run(os.path.abspath(program), directories[workers], slot, slow_console))
    print(f"load average: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f}")
    for program in programs:
        walls = {}
        for workers in (1, 2):
            columns = list(zip(*results[(program, workers)]))
            medians = [statistics.median(c) for c in columns]
            walls[workers] = medians[0]
            print(f"{program} workers={workers}: wall {medians[0]:.2f} s, run {medians[1]:.2f} s, "
                  f"main CPU {medians[2]:.2f} s, workers' CPU {medians[3]:.2f} s")
        print(f"{program}: one worker / two workers = {walls[1] / walls[2]:.2f}")


if __name__ == "__main__":
    main()
