#!/usr/bin/env python3
"""Scenario H: the whole job as a user times it.

    whole_process.py --words FILE --workdir DIR --runs N --program NAME=PATH...

One hyperfine run sets `PROGRAM -su FILE -o OUT.ini` of every program given
beside GNU sort + awk writing the same INI text, at GNU's default
parallelism and with --parallel=1, and checks that all wrote the same bytes.
Then, for each program, two runs under strace give the share of the write
step that waits on fsync and fdatasync, and the teardown: from the end of
the last sync, the program's last library call, to the end of the process,
which frees the list and returns its memory.
"""

import argparse
import filecmp
import json
import os
import re
import shlex
import statistics
import subprocess
import sys

AWK = (
    'BEGIN { printf "[word]\\r\\n" } '
    '$0 != "" { printf "%d=\\"%s\\"\\r\\n", n++, $0 }'
)


def gnu_command(words, out, parallel_one):
    parallel = " --parallel=1" if parallel_one else ""
    return (
        f"LC_ALL=C sort{parallel} -u {shlex.quote(words)}"
        f" | LC_ALL=C awk {shlex.quote(AWK)} > {shlex.quote(out)}"
    )


def strace(program, words, out, calls, timestamps):
    log = out + ".strace"
    options = ["-f", "-T", "-e", "trace=" + calls, "-o", log]
    if timestamps:
        options.insert(0, "-ttt")
    run = subprocess.run(
        ["strace", *options, program, "-v", "-su", words, "-o", out],
        capture_output=True,
        text=True,
        check=True,
    )
    with open(log) as f:
        lines = f.read().splitlines()
    os.remove(log)
    return run.stderr, lines


# "fdatasync(3)                            = 0 <0.000413>", after a pid and,
# with -ttt, a time stamp.
SYNC = re.compile(r"^(?:\d+\s+)?(?P<at>\d+\.\d+\s+)?f(?:data)?sync\(.*<(?P<took>[\d.]+)>$")
EXITED = re.compile(r"^(?:\d+\s+)?(?P<at>\d+\.\d+) \+\+\+ exited with 0 \+\+\+$")
WRITTEN = re.compile(r"entries written in (?P<took>[\d.]+) s")


def sync_share(program, words, out):
    stderr, lines = strace(program, words, out, "fsync,fdatasync", False)
    synced = sum(float(m["took"]) for m in map(SYNC.match, lines) if m)
    write = float(WRITTEN.search(stderr)["took"])
    return synced, write


def teardown(program, words, out):
    _, lines = strace(program, words, out, "fsync,fdatasync", True)
    syncs = [m for m in map(SYNC.match, lines) if m]
    exits = [m for m in map(EXITED.match, lines) if m]
    last_call = float(syncs[-1]["at"]) + float(syncs[-1]["took"])
    return float(exits[-1]["at"]) - last_call


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--words", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--program", action="append", default=[], help="NAME=PATH")
    args = parser.parse_args()

    out = os.path.join(args.workdir, "H")
    os.makedirs(out, exist_ok=True)
    programs = [p.split("=", 1) for p in args.program]

    def output(name):
        return os.path.join(out, name.replace(" ", "-") + ".ini")

    commands = [
        (name, f"{shlex.quote(path)} -su {shlex.quote(args.words)} -o {shlex.quote(output(name))}")
        for name, path in programs
    ]
    commands.append(("GNU default", gnu_command(args.words, os.path.join(out, "gnu.ini"), False)))
    commands.append(("GNU --parallel=1",
                     gnu_command(args.words, os.path.join(out, "gnu-1.ini"), True)))

    report = os.path.join(out, "hyperfine.json")
    hyperfine = ["hyperfine", "--warmup", "1", "--runs", str(args.runs),
                 "--export-json", report, "--style", "basic"]
    for name, command in commands:
        hyperfine += ["--command-name", name, command]
    subprocess.run(hyperfine, check=True, stdout=sys.stderr)
    with open(report) as f:
        results = {r["command"]: r for r in json.load(f)["results"]}

    files = [output(name) for name, _ in programs]
    files += [os.path.join(out, "gnu.ini"), os.path.join(out, "gnu-1.ini")]
    same = all(filecmp.cmp(files[0], f, shallow=False) for f in files[1:])

    print(f"\nScenario H: {' '.join(os.path.basename(args.words).split())}, "
          f"`-su` to one INI file, hyperfine, {args.runs} runs after one warm-up")
    print(f"  {'command':<20} {'mean, s':>9} {'sigma':>7} {'GNU default':>12} {'GNU -p1':>9}")
    gnu = results["GNU default"]["mean"]
    gnu1 = results["GNU --parallel=1"]["mean"]
    for name, _ in commands:
        r = results[name]
        print(f"  {name:<20} {r['mean']:9.3f} {r['stddev']:7.3f} "
              f"{gnu / r['mean']:11.2f}x {gnu1 / r['mean']:8.2f}x")

    print(f"  {'program':<20} {'syncs, s':>9} {'write, s':>9} {'share':>7} "
          f"{'teardown, s':>12} {'of whole':>9}")
    for name, path in programs:
        shares = [sync_share(path, args.words, os.path.join(out, "s.ini")) for _ in range(3)]
        synced, write = statistics.median(s[0] for s in shares), statistics.median(
            s[1] for s in shares)
        ends = [teardown(path, args.words, os.path.join(out, "t.ini")) for _ in range(3)]
        end = statistics.median(ends)
        whole = results[name]["mean"]
        print(f"  {name:<20} {synced:9.4f} {write:9.3f} {synced / write:6.1%} "
              f"{end:12.4f} {end / whole:8.1%}")
    if not same:
        print("whole_process.py: the outputs differ", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
