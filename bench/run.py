#!/usr/bin/env python3
"""Whole-process benchmarks of dunvik-cli, with medians and peak memory.

Run after ./test.sh has built build/: python3 bench/run.py [WORK_FOLDER]
The work folder (default /tmp/dunvik-bench) receives about 2.5 GiB of generated archives.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, "build", "bin")
CLI = os.path.join(BIN, "dunvik-cli")
WORK = sys.argv[1] if len(sys.argv) > 1 else "/tmp/dunvik-bench"


def run(args, prepare=None, repeats=5):
    """Median wall time in seconds and the largest peak RSS in MB over `repeats` runs."""
    times, peaks = [], []
    for _ in range(repeats):
        if prepare:
            prepare()
        os.sync()  # every run starts with no dirty pages left by the one before
        start = time.perf_counter()
        proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        times.append(time.perf_counter() - start)
        peaks.append(usage.ru_maxrss / 1024)
        if os.waitstatus_to_exitcode(status) != 0:
            raise SystemExit(f"failed: {' '.join(args)}")
    return statistics.median(times), max(peaks)


def report(label, result, target=None):
    seconds, peak = result
    line = f"{label:<42} median {seconds * 1000:9.1f} ms   peak {peak:6.1f} MB"
    print(line + (f"   (target {target})" if target else ""), flush=True)
    return seconds


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    make = os.path.join(BIN, "make_archive")

    listing = os.path.join(WORK, "list.img")
    subprocess.run([make, listing, "100000", "8", "--empty-data"], check=True)
    report("list --raw (100,000 entries)", run([CLI, "list", listing, "--raw"], repeats=10), "60 ms")
    report("list --by-name --raw (100,000 entries)", run([CLI, "list", listing, "--by-name", "--raw"], repeats=10),
           "150 ms")

    big = os.path.join(WORK, "big.img")
    subprocess.run([make, big, "20000", "51"], check=True)
    big_dir = os.path.join(WORK, "big.dir")
    print(f"archive: {os.path.getsize(big) / 2**30:.2f} GiB, 20,000 entries")
    copy = os.path.join(WORK, "copy.img")
    cp = report("cp of the .img", run(["cp", big, copy], repeats=3))

    out = os.path.join(WORK, "out")

    def fresh_out():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)

    extract = report("extract all entries", run([CLI, "extract", big, out], fresh_out, repeats=3))
    print(f"  = {extract / cp:.2f} x cp (target 2)")
    rebuild = report("rebuild", run([CLI, "rebuild", big], repeats=3))
    print(f"  = {rebuild / cp:.2f} x cp (target 1.3)")

    sources = os.path.join(WORK, "sources")
    os.makedirs(sources)
    names = []
    for i in range(10000):
        name = os.path.join(sources, f"file{i:05d}.dff")
        with open(name, "wb") as f:
            f.write(os.urandom(2048 + (i * 7919) % (18 * 1024)))
        names.append(name)
    img_size = os.path.getsize(big)
    with open(big_dir, "rb") as f:
        dir_bytes = f.read()

    def restore_big():
        os.truncate(big, img_size)
        with open(big_dir, "wb") as f:
            f.write(dir_bytes)

    report("add 10,000 files of 2 to 20 KiB", run([CLI, "add", big] + names, restore_big, repeats=3), "1 s")

    sixteen = os.path.join(WORK, "sixteen.img")
    subprocess.run([make, sixteen, "16000", "4", "--empty-data"], check=True)
    sixteen_dir = os.path.join(WORK, "sixteen.dir")
    with open(sixteen_dir, "rb") as f:
        sixteen_bytes = f.read()

    def restore_sixteen():
        with open(sixteen_dir, "wb") as f:
            f.write(sixteen_bytes)

    selectors = [f"#{i * 16}" for i in range(1000)]
    report("delete 1,000 of 16,000 entries", run([CLI, "delete", sixteen] + selectors, restore_sixteen, repeats=3),
           "1 s")
    shutil.rmtree(WORK, ignore_errors=True)


if __name__ == "__main__":
    main()
