#!/usr/bin/env python3
"""Runs a command that starts ctest (for example scripts/test.sh's GL phase) and prints the
processor seconds each test took, with the processes it started, slowest first: on a small
machine the sum of these, not the wall time, sets how long a phase takes.

    scripts/test-cpu.py OUTPUT.tsv -- COMMAND...

Every 0.2 s it reads /proc for the processes below each of ctest's children (a test's first
process): a test's figure is the highest of its readings of user + system time, its own and
its waited children's, plus that of every process still below it (not the last: a process the
test ends without waiting for, an engine killed as the script exits, leaves no trace in a later
reading). Up to one reading's worth of time at a test's end goes uncounted, and so does a
process that outlives its test's first process.
The test is named from the test list of `ctest --show-only=json-v1` run in the current
folder, matched by command line. Lines of OUTPUT (rewritten as tests start, so that a run
stopped early leaves its figures): seconds, test name. The whole command's processor time
(the X server, ctest and all) is printed last.
"""
import json
import os
import resource
import subprocess
import sys
import time

k_interval = 0.2
k_tick = os.sysconf("SC_CLK_TCK")


def TestNames():
    listing = subprocess.run(["ctest", "--show-only=json-v1"], capture_output=True, text=True, check=True)
    names = {}
    for test in json.loads(listing.stdout).get("tests", []):
        command = test.get("command")
        if command:
            names[tuple(command)] = test["name"]
    return names


def NameOf(names, command):
    """The test whose command line `command` is, or ends as (a test started through a launcher,
    such as pyenv's shim, shows the launcher's own command line before its program's)."""
    if command in names:
        return names[command]
    for line, name in names.items():
        if len(line) > 1 and command[-(len(line) - 1):] == line[1:]:
            return name
    return " ".join(command)


def ReadProcesses():
    """pid -> (parent pid, own + waited children's seconds, command line)."""
    processes = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as file:
                stat = file.read().decode(errors="replace")
            with open(f"/proc/{entry}/cmdline", "rb") as file:
                command = tuple(part.decode(errors="replace") for part in file.read().split(b"\0")[:-1])
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        parent = int(fields[1])
        seconds = sum(int(value) for value in fields[11:15]) / k_tick
        processes[int(entry)] = (parent, seconds, command)
    return processes


def Write(output, last):
    rows = sorted(((seconds, name) for name, seconds in last.values()), reverse=True)
    with open(output, "w", encoding="utf-8") as file:
        for seconds, name in rows:
            file.write(f"{seconds:.2f}\t{name}\n")
    return rows


def Main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit(__doc__)
    output, command = sys.argv[1], sys.argv[3:]
    names = TestNames()
    started = time.monotonic()
    child = subprocess.Popen(command)
    last = {}  # test's first process -> (name, seconds at the last reading)
    written = 0
    while child.poll() is None:
        processes = ReadProcesses()
        children = {}
        for pid, (parent, _, _) in processes.items():
            children.setdefault(parent, []).append(pid)
        below, stack = [], [child.pid]
        while stack:
            pid = stack.pop()
            below.append(pid)
            stack.extend(children.get(pid, []))
        # Only the ctest this command started: others may run on the same machine.
        for ctest in (pid for pid in below if processes.get(pid, (0, 0, ()))[2][:1] and
                      os.path.basename(processes[pid][2][0]) == "ctest"):
            for root in children.get(ctest, []):
                total, stack = 0.0, [root]
                while stack:
                    pid = stack.pop()
                    total += processes[pid][1]
                    stack.extend(children.get(pid, []))
                # A finished first process shows no command line: it keeps the name it had.
                command = processes[root][2]
                name = NameOf(names, command) if command else last.get(root, ("(unseen)",))[0]
                last[root] = (name, max(total, last.get(root, ("", 0.0))[1]))
        # Written as tests end, so that a run stopped early still leaves its figures.
        if len(last) != written:
            written = len(last)
            Write(output, last)
        time.sleep(k_interval)
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    rows = Write(output, last)
    print(f"tests: {len(rows)}, their CPU s: {sum(s for s, _ in rows):.1f}; whole command: "
          f"wall {time.monotonic() - started:.1f} s, CPU {usage.ru_utime + usage.ru_stime:.1f} s "
          f"(user {usage.ru_utime:.1f}, system {usage.ru_stime:.1f})")
    return child.returncode


if __name__ == "__main__":
    sys.exit(Main())
