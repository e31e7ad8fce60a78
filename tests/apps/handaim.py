#!/usr/bin/env python3
"""Poses for the scripted hands that put the pointer's tip at a point of the room and aim the
pointer (or hold the controller's up axis) along a direction, with the controller's grip tilt
and tip offset as the engine applies them to a scripted pose (a hand's frame from its pointing
direction: x = d x up, y = x x d, z = -d; then tilted 30 degrees about x).
"""
import math

from menuaim import apply, rigid_inverse

COS30 = math.cos(math.radians(30))
TIP = (0.0, -0.038041360676288605, 0.07037651538848877)


def norm(v):
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def frame(d):
    """The scripted pose's axes x, y, z for pointing direction d (tracking space)."""
    f = norm(d)
    up = [0.0, 0.0, 1.0] if abs(f[1]) > 0.999 else [0.0, 1.0, 0.0]
    x = norm(cross(f, up))
    y = cross(x, f)
    return x, y, [-c for c in f]


def tilted(d, local):
    """A vector of the tilted controller frame (local coordinates) in tracking space."""
    x, y, z = frame(d)
    # The tilt's columns: (1, 0, 0), (0, cos30, -0.5), (0, 0.5, cos30).
    v = [local[0], COS30 * local[1] + 0.5 * local[2], -0.5 * local[1] + COS30 * local[2]]
    return [x[i] * v[0] + y[i] * v[1] + z[i] * v[2] for i in range(3)]


def solve(want, of):
    """The scripted direction d for which of(d) points along `want`: a coarse search over
    yaw and pitch, then a shrinking pattern search."""
    want = norm(want)

    def direction(yaw, pitch):
        return [math.cos(pitch) * math.sin(yaw), math.sin(pitch), -math.cos(pitch) * math.cos(yaw)]

    def error(yaw, pitch):
        got = norm(of(direction(yaw, pitch)))
        return sum((got[i] - want[i]) ** 2 for i in range(3))

    best = min(((error(math.radians(a), math.radians(b)), math.radians(a), math.radians(b))
                for a in range(-180, 180, 5) for b in range(-85, 90, 5)))
    e, yaw, pitch = best
    step = math.radians(5)
    while step > 1e-7:
        moved = False
        for dy, dp in ((step, 0), (-step, 0), (0, step), (0, -step)):
            if abs(pitch + dp) < math.radians(89.9):
                candidate = error(yaw + dy, pitch + dp)
                if candidate < e:
                    e, yaw, pitch, moved = candidate, yaw + dy, pitch + dp, True
        if not moved:
            step /= 2
    return direction(yaw, pitch)


class Hands:
    def __init__(self, tracking_to_world):
        self.world = tracking_to_world
        self.inverse = rigid_inverse(tracking_to_world)

    def to_tracking(self, p, w=1):
        return apply(self.inverse, list(p) + [w])[:3]

    def pose(self, tip_world, d):
        """The scripted pose words "X Y Z DX DY DZ" that put the tip at tip_world."""
        tip = self.to_tracking(tip_world)
        offset = tilted(d, TIP)
        p = [tip[i] - offset[i] for i in range(3)]
        return "pose %.6f %.6f %.6f %.6f %.6f %.6f" % (p[0], p[1], p[2], d[0], d[1], d[2])

    def aim(self, tip_world, target_world):
        """Tip at tip_world, pointer along the ray to target_world."""
        ray = self.to_tracking([target_world[i] - tip_world[i] for i in range(3)], 0)
        return self.pose(tip_world, solve(ray, lambda d: tilted(d, (0, 0, -1))))

    def hold_up(self, tip_world, up_world):
        """Tip at tip_world with the controller's up axis along up_world."""
        up = self.to_tracking(up_world, 0)
        return self.pose(tip_world, solve(up, lambda d: tilted(d, (0, 1, 0))))
