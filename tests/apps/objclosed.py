#!/usr/bin/env python3
"""Whether an OBJ file (v and f lines) is a closed surface: every edge, taken by the
positions of its two ends, belongs to exactly two triangles.

  objclosed.py FILE   prints "closed T triangles", or "open E edges" with the x range of the
                      open edges' ends, and exits 1 when the surface is open or empty.
"""
import collections
import sys


def main():
    points, edges, triangles = [], collections.Counter(), 0
    for line in open(sys.argv[1]):
        parts = line.split()
        if parts and parts[0] == "v":
            points.append(tuple(round(float(c), 4) for c in parts[1:4]))
        elif parts and parts[0] == "f":
            corners = [points[int(p.split("/")[0]) - 1] for p in parts[1:4]]
            triangles += 1
            for a, b in ((0, 1), (1, 2), (2, 0)):
                if corners[a] != corners[b]:
                    edges[frozenset((corners[a], corners[b]))] += 1
    open_edges = [e for e, n in edges.items() if n != 2]
    if triangles == 0:
        sys.exit("empty")
    if open_edges:
        xs = [p[0] for e in open_edges for p in e]
        print("open %d edges, x %g to %g" % (len(open_edges), min(xs), max(xs)))
        sys.exit(1)
    print("closed %d triangles" % triangles)


main()
