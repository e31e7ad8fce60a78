#!/usr/bin/env python3
"""Script lines for `qvistor view --controllers` that take a confirmation prompt's option with
the right hand's grip, where an earlier run printed it floating ("Prompt option N "TEXT": X Y Z",
with the "Tracking to world" of that moment before it).

  promptaim.py LOG TEXT START [STEP...]

From START + 0.5 s: the hand on the option; the grip pressed, and let go a second later (slow
frames still see the hand there); then the hand aside. Each STEP ("SECONDS REST", a script line
without its time) follows that many seconds after the hand went aside.
"""
import sys

from handaim import Hands
from menuaim import Placement


def main(log_path, text, start, steps):
    log = open(log_path).read()
    hands = Hands(Placement(log).world)
    lines = [l for l in log.splitlines() if l.startswith("Prompt option ") and ('"%s":' % text) in l]
    if not lines:
        sys.exit("no prompt option %r in %s" % (text, log_path))
    at = [float(v) for v in lines[0].split(":")[1].split()]
    t = float(start) + 0.5
    print(f"{t:.3f} right {hands.pose(at, [0, 0, -1])}")
    print(f"{t + 0.5:.3f} right press grip")
    print(f"{t + 1.5:.3f} right release grip")
    print(f"{t + 2.0:.3f} right pose 0.2 1.0 -0.3 0 -1 0")
    for step in steps:
        offset, rest = step.split(" ", 1)
        print(f"{t + 2.0 + float(offset):.3f} {rest}")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
