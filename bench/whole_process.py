#!/usr/bin/env python3
"""Scenario H: the whole job as a user times it.

    whole_process.py --words FILE --workdir DIR --runs N --program NAME=PATH...
                     [--cpus SET]...

One hyperfine run sets `PROGRAM -su FILE -o OUT.ini` of every program given
beside GNU sort + awk writing the same INI text, at GNU's default
parallelism and with --parallel=1, and checks that all wrote the same bytes.
Each --cpus SET (taskset's list, such as 0-3) gives one such run more in
which every command runs on those CPUs alone, so that the program, which
takes as many threads as the CPUs it may run on, and GNU sort, which does
the same, are given the same CPUs.  hyperfine runs each command's runs
together after a warm-up: a GNU run leaves the next command to pay for the
memory it freed, which alternating single runs would charge to whichever
follows it.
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


def timed_together(args, out, programs, output, cpus):
    """One hyperfine run of every command, on the CPU set `cpus` or on the
    machine's, and each program's peak memory there; prints the table and
    returns whether all wrote the same bytes, with hyperfine's results."""
    on = f"taskset -c {shlex.quote(cpus)} " if cpus else ""
    commands = [
        (name, f"{on}{shlex.quote(path)} -su {shlex.quote(args.words)} -o {shlex.quote(output(name))}")
        for name, path in programs
    ]
    gnu = gnu_command(args.words, os.path.join(out, "gnu.ini"), False)
    gnu1 = gnu_command(args.words, os.path.join(out, "gnu-1.ini"), True)
    commands.append(("GNU default", f"{on}sh -c {shlex.quote(gnu)}" if cpus else gnu))
    commands.append(("GNU --parallel=1", f"{on}sh -c {shlex.quote(gnu1)}" if cpus else gnu1))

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

    where = f"on CPUs {cpus} ({cpu_count(cpus)})" if cpus else f"on the machine's {os.cpu_count()} CPUs"
    print(f"\nScenario H: {' '.join(os.path.basename(args.words).split())}, "
          f"`-su` to one INI file, {where}, hyperfine, {args.runs} runs after one warm-up")
    print(f"  {'command':<20} {'mean, s':>9} {'sigma':>7} {'GNU default':>12} {'GNU -p1':>9}"
          f" {'peak, MiB':>10} {'of input':>9}")
    gnu_mean = results["GNU default"]["mean"]
    gnu1_mean = results["GNU --parallel=1"]["mean"]
    paths = dict(programs)
    for name, _ in commands:
        r = results[name]
        line = (f"  {name:<20} {r['mean']:9.3f} {r['stddev']:7.3f} "
                f"{gnu_mean / r['mean']:11.2f}x {gnu1_mean / r['mean']:8.2f}x")
        if name in paths:
            peak = peak_bytes(paths[name], args.words, os.path.join(out, "m.ini"), cpus)
            line += f" {peak / 2**20:10.1f} {peak / os.path.getsize(args.words):8.3f}x"
        print(line)
    return same, results


def peak_bytes(program, words, out, cpus):
    """The peak resident memory of one run of the program, from the kernel's
    account of the finished process."""
    on = ["taskset", "-c", cpus] if cpus else []
    child = subprocess.Popen([*on, program, "-q", "-su", words, "-o", out])
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise subprocess.CalledProcessError(child.returncode, program)
    return usage.ru_maxrss * 1024


def cpu_count(cpus):
    """The CPUs a taskset list names: 0-3,6 is 5."""
    count = 0
    for part in cpus.split(","):
        first, _, last = part.partition("-")
        count += int(last or first) - int(first) + 1
    return count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--words", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--program", action="append", default=[], help="NAME=PATH")
    parser.add_argument("--cpus", action="append", default=[], help="a CPU set, as taskset -c")
    args = parser.parse_args()

    out = os.path.join(args.workdir, "H")
    os.makedirs(out, exist_ok=True)
    programs = [p.split("=", 1) for p in args.program]

    def output(name):
        return os.path.join(out, name.replace(" ", "-") + ".ini")

    same, results = timed_together(args, out, programs, output, None)
    for cpus in args.cpus:
        same = timed_together(args, out, programs, output, cpus)[0] and same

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
