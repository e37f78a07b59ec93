#!/usr/bin/env python3
"""Whole-process timings of mixscribe-convert's batches: a -d batch replacing its pages, and a
generated archive converted with -r, first and again with nothing changed. Needs only Python 3
and a built converter; see bench/README.md ("Batch conversion", "Archive catalogue")."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))

# A small project: a few tracks of a few items, sources that are not there.
PROJECT = """<REAPER_PROJECT 0.1 "7.27/linux-x86_64" {saved}
  TEMPO {tempo} 4 4
  SAMPLERATE 48000 0 0
{tracks}>
"""
TRACK = """  <TRACK
    NAME "{name}"
    VOLPAN 1 0 -1 -1 1
{items}  >
"""
ITEM = """    <ITEM
      POSITION {pos}
      LENGTH 12.5
      NAME "{name}"
      <SOURCE WAVE
        FILE "Audio/{name}.wav"
      >
    >
"""


def write_archive(root, projects, folders):
    per_folder = projects // folders
    n = 0
    for f in range(folders):
        folder = os.path.join(root, "Client %02d" % (f % 50), "Song %04d" % f)
        os.makedirs(folder, exist_ok=True)
        for p in range(per_folder):
            tracks = "".join(
                TRACK.format(name="Track %d" % t, items="".join(
                    ITEM.format(pos=12.5 * i, name="s%d-t%d-i%d" % (n, t, i)) for i in range(3)))
                for t in range(4))
            with open(os.path.join(folder, "take %d.rpp" % p), "w") as out:
                out.write(PROJECT.format(saved=1700000000 + n, tempo=90 + n % 60, tracks=tracks))
            n += 1


# Runs into a new folder keep their pages until the whole benchmark is done (a few GB for the
# archive of 10,000 projects): on ext4 without a journal, creating a file in a block group where
# many files were deleted in the last minute or so walks past every one of them (the kernel does
# not reuse a recently freed inode), so that removing one run's 11,000 files made the next run's
# file creations cost up to half of the converter's time with -j 1, and less with the default
# -j, which spreads it over its workers: the ratios came out higher than the converter gives.


def run(cmd):
    """Wall seconds and peak resident memory (MB) of one process."""
    # The pages of the run before are written out first: the disk's write-back of one run's
    # 11,000 files would otherwise be paid by the next, whichever it is (a second run, which
    # writes one page, measured right after a first took about twice its time).
    os.sync()
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    # Read to the end first: a process with more to say than a pipe holds would never exit.
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("%s: exit %d\n%s" % (" ".join(cmd[:4]), code, err[:2000]))
    return wall, usage.ru_maxrss / 1024.0


def median(values):
    return statistics.median(values)


def pairs(name, a, b, count):
    """Runs a() and b() alternating, A B A B; prints the medians and the median of a/b."""
    ta, tb, ratios = [], [], []
    for _ in range(count):
        x = a()
        y = b()
        ta.append(x)
        tb.append(y)
        ratios.append(x / y)
    print("%-44s %8.3f s %8.3f s  ratio %.2f (pairs %s)" % (
        name, median(ta), median(tb), median(ratios), " ".join("%.2f" % r for r in ratios)))
    sys.stdout.flush()
    return median(ta), median(tb), median(ratios)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--converter", default=os.path.join(SOURCE, "build/bin/mixscribe-convert"))
    parser.add_argument("--work", default=None, help="folder for the files (default: a new one in /tmp)")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--projects", type=int, default=10000)
    parser.add_argument("--folders", type=int, default=1000)
    parser.add_argument("--skip-batch", action="store_true", help="only the archive")
    parser.add_argument("--skip-archive", action="store_true", help="only the -d batch")
    args = parser.parse_args()
    conv = args.converter
    work = tempfile.mkdtemp(prefix="bench-archive-", dir=args.work or "/tmp")
    env_note = "SOURCE_DATE_EPOCH" in os.environ
    print("converter %s, work %s, %d cores visible%s" % (
        conv, work, len(os.sched_getaffinity(0)), ", SOURCE_DATE_EPOCH set" if env_note else ""))
    try:
        if not args.skip_batch:
            inp = os.path.join(work, "in")
            out = os.path.join(work, "out")
            os.makedirs(inp)
            os.makedirs(out)
            sample = os.path.join(SOURCE, "resources/samples/sample.rpp")
            for k in range(1000):
                shutil.copyfile(sample, os.path.join(inp, "p%04d.rpp" % k))
            files = sorted(os.path.join(inp, f) for f in os.listdir(inp))
            run([conv, "-d", out] + files)

            # The pages of a run into a fresh folder are kept until the end (see above run()).
            def fresh(jobs):
                def go():
                    into = tempfile.mkdtemp(dir=work)
                    return run([conv, "-d", into] + jobs + files)[0]
                return go
            pairs("-d, 1,000 pages, fresh folder: -j 1 / default", fresh(["-j", "1"]), fresh([]),
                  args.pairs)

            def replace(jobs):
                return lambda: run([conv, "-f", "-d", out] + jobs + files)[0]
            pairs("-d, 1,000 pages replaced: -j 1 / default -j", replace(["-j", "1"]), replace([]),
                  args.pairs)

        if not args.skip_archive:
            # A tenth of the archive first, for the memory against the number of projects.
            for projects, folders in ((args.projects // 10, args.folders // 10),
                                      (args.projects, args.folders)):
                root = os.path.join(work, "root%d" % projects)
                write_archive(root, projects, folders)
                label = "-r, %d projects in %d folders" % (projects, folders)
                rss = []

                def first(jobs):
                    def go():
                        out = tempfile.mkdtemp(dir=work)
                        wall, peak = run([conv, "-q", "-r", root, "-d", out] + jobs)
                        if not jobs:
                            rss.append(peak)
                        return wall
                    return go
                if projects == args.projects:
                    pairs(label + ", first run: -j 1 / default -j", first(["-j", "1"]), first([]),
                          max(1, args.pairs // 2))
                # The second run, nothing changed, into a folder of a first run made before.
                base = tempfile.mkdtemp(dir=work)
                run([conv, "-q", "-r", root, "-d", base])
                again = lambda: run([conv, "-q", "-r", root, "-d", base])[0]
                pairs(label + ": first / again", first([]), again, args.pairs)
                print("%-44s peak %.1f MB (first run, default -j)" % (label, median(rss)))
                sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
