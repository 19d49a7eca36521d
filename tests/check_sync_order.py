"""Traces the lexorn program's system calls with strace while it replaces a
word file and while it writes one in place, and checks their order: the
text, then the sync of the new file, then the move, then the sync of the
folder; in place, the text, then the sync of the target.

Usage: check_sync_order.py LEXORN_PROGRAM WORK_FOLDER
"""
import os
import re
import shutil
import subprocess
import sys

program, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
words = os.path.join(work, "words.txt")
with open(words, "w") as f:
    f.write("".join("word%d\n" % i for i in range(50000)))

CALL = re.compile(r"^(?:\[pid\s+\d+\]\s+)?(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+)")


def trace(target):
    log = os.path.join(work, "trace.txt")
    subprocess.run(["strace", "-f", "-qq", "-o", log,
                    "-e", "trace=openat,write,fdatasync,fsync,renameat,renameat2,rename",
                    program, words, "-o", target],
                   check=True, stdout=subprocess.DEVNULL)
    calls = []
    with open(log) as f:
        for line in f:
            m = CALL.match(line.strip())
            if m:
                calls.append((m.group(1), m.group(2), int(m.group(3))))
    return calls


def first(calls, predicate, after=-1):
    for i, call in enumerate(calls):
        if i > after and predicate(call):
            return i
    return None


def fd_of(call):
    return int(call[1].split(",", 1)[0])


failures = []

# Replacing an existing file.
target = os.path.join(work, "out.ini")
with open(target, "w") as f:
    f.write("old\n")
calls = trace(target)
opened = first(calls, lambda c: c[0] == "openat" and ".out.ini.lexorn-" in c[1] and c[2] >= 0)
if opened is None:
    failures.append("no temporary file was created")
else:
    temp = calls[opened][2]
    writes = [i for i, c in enumerate(calls) if c[0] == "write" and fd_of(c) == temp]
    synced = first(calls, lambda c: c[0] in ("fdatasync", "fsync") and fd_of(c) == temp)
    moved = first(calls, lambda c: c[0].startswith("rename") and ".out.ini.lexorn-" in c[1])
    if not writes or synced is None or moved is None:
        failures.append("replacement: writes %s, sync %s, move %s" % (bool(writes), synced, moved))
    else:
        folder = fd_of(calls[moved])
        folder_synced = first(calls, lambda c: c[0] == "fsync" and fd_of(c) == folder, moved)
        if not (writes[-1] < synced < moved) or folder_synced is None:
            failures.append("replacement order: last write %d, sync %d, move %d, folder sync %s"
                            % (writes[-1], synced, moved, folder_synced))

# Writing in place: a file with a second link.
linked = os.path.join(work, "linked.ini")
with open(linked, "w") as f:
    f.write("old\n")
os.link(linked, linked + ".2")
calls = trace(linked)
opened = [c[2] for c in calls if c[0] == "openat" and '"linked.ini"' in c[1] and c[2] >= 0]
if not opened:
    failures.append("in place: the target was not opened")
else:
    fd = opened[-1]
    writes = [i for i, c in enumerate(calls) if c[0] == "write" and fd_of(c) == fd]
    synced = first(calls, lambda c: c[0] in ("fdatasync", "fsync") and fd_of(c) == fd)
    if not writes or synced is None or synced < writes[-1]:
        failures.append("in place: writes %s, sync %s" % (writes[-1:] or None, synced))
    if any(c[0].startswith("rename") for c in calls):
        failures.append("in place: something was moved")

for failure in failures:
    print("FAILED:", failure)
print("%d passed, %d failed" % (2 - min(len(failures), 2), min(len(failures), 2)))
sys.exit(1 if failures else 0)
