#!/usr/bin/env python3
"""Aims the scripted controllers of `qvistor view --controllers` at the menus, from what the
engine printed about where they stand (the display's and the tracking space's transforms,
the bands, the controls' laid-out rectangles). The band geometry is computed here, from the
band's definition: a piece of the cylinder about the view's local Y axis, the arc centred on
-Z, x along the arc in [-aspect, aspect] and y along the height in [-1, 1] of the GUI.

  menuaim.py PLACEMENT_LOG OUT_SCRIPT STEP...

Steps, each a word list joined by commas, written at increasing times:
  click,HAND,VIEW,CONTROL[,FX,FY]   aim HAND at CONTROL (its rectangle's point at fractions
                                    FX, FY from the left top; default the centre), click trigger
  aim,HAND,VIEW,CONTROL[,FX,FY]     the same without the click
  aimat,HAND,VIEW,GX,GY             aim HAND at the GUI point GX, GY of VIEW
  grab,HAND,DX,DY,DZ                take the display's handle with HAND and move it by D (world)
  wrist,X,Y,Z                       hold the right hand still at X Y Z (tracking space), pointing
                                    ahead, so that the wrist band (view 3) hangs there
  radial,HAND,DX,DY,DZ               press HAND's touch pad where it is (opening its tool's radial
                                    menu there), move it by D (world) and release the pad
  wait,SECONDS
  pose,HAND,X,Y,Z,DX,DY,DZ          put HAND at X Y Z (tracking space) pointing along D
  head,X,Y,Z                        put the headset at X Y Z (tracking space)
  press,HAND,BUTTON / release,HAND,BUTTON   a button of HAND (trigger, grip, menu, pad)
"""
import math
import sys


def mat_mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def apply(m, v):
    return [sum(m[r][k] * v[k] for k in range(4)) for r in range(4)]


def translate(x, y, z):
    return [[1, 0, 0, x], [0, 1, 0, y], [0, 0, 1, z], [0, 0, 0, 1]]


def rotate_x(a):
    c, s = math.cos(a), math.sin(a)
    return [[1, 0, 0, 0], [0, c, -s, 0], [0, s, c, 0], [0, 0, 0, 1]]


def rotate_y(a):
    c, s = math.cos(a), math.sin(a)
    return [[c, 0, s, 0], [0, 1, 0, 0], [-s, 0, c, 0], [0, 0, 0, 1]]


def from_columns(values):
    """16 numbers, column by column, as the engine prints them."""
    return [[values[c * 4 + r] for c in range(4)] for r in range(4)]


def rigid_inverse(m):
    rt = [[m[c][r] for c in range(3)] for r in range(3)]
    t = [m[r][3] for r in range(3)]
    out = [[rt[r][0], rt[r][1], rt[r][2], -sum(rt[r][k] * t[k] for k in range(3))] for r in range(3)]
    return out + [[0, 0, 0, 1]]


class Placement:
    def __init__(self, text):
        self.last = {}
        self.controls = {}
        self.views = {}
        for line in text.splitlines():
            words = line.split()
            if line.startswith("Display transform:"):
                self.display = from_columns([float(w) for w in words[2:18]])
            elif line.startswith("Tracking to world:"):
                self.world = from_columns([float(w) for w in words[3:19]])
            elif line.startswith("View ") and "aspect" in line:
                v = int(words[1].rstrip(":"))
                self.views[v] = dict(aspect=float(words[3].rstrip(",")), radius=float(words[6]),
                                     half_height=float(words[9]), half_angle=float(words[12].rstrip(",")))
            elif line.startswith("Control "):
                self.controls[(int(words[1]), words[2])] = [float(w) for w in words[3:7]]

    def view_transform(self, view):
        if view == 3:
            return mat_mul(rotate_x(-math.pi / 2), translate(0, -0.25, 0.05))
        if view == 0:
            return translate(0, 0, 0)
        if view == 1:
            return mat_mul(translate(0, 0.2 - (0.135 + 0.4), 0), rotate_x(-0.2))
        if view == 2:
            return rotate_y(-0.93)
        raise ValueError(view)

    def band_frame(self, view):
        if view == 3:
            return mat_mul(mat_mul(self.world, translate(*self.right_hand)), self.view_transform(3))
        return mat_mul(self.display, self.view_transform(view))

    def control_point(self, view, control, fx=0.5, fy=0.5):
        """The GUI point at fractions FX, FY of the control's rectangle from its left top."""
        left, top, right, bottom = self.controls[(view, control)]
        return left + (right - left) * fx, top - (top - bottom) * fy

    def aim(self, view, gx, gy):
        """The band's axis point at the GUI point's height and the world direction to it."""
        v = self.views[view]
        theta = gx / v["aspect"] * v["half_angle"]
        y = gy * v["half_height"]
        frame = self.band_frame(view)
        origin = apply(frame, [0, y, 0, 1])
        direction = apply(frame, [math.sin(theta), 0, -math.cos(theta), 0])
        return origin[:3], direction[:3]

    def band_point(self, view, gx, gy):
        """Where the GUI point stands on the band, in the world."""
        origin, direction = self.aim(view, gx, gy)
        r = self.views[view]["radius"]
        return [origin[i] + r * direction[i] for i in range(3)]

    def handle(self):
        return apply(self.display, [0, -0.4 - 0.135 - 0.2, -0.6 * 1.175, 1])[:3]

    def to_tracking(self, point, direction=None):
        inverse = rigid_inverse(self.world)
        p = apply(inverse, point + [1])[:3]
        if direction is None:
            return p
        return p, apply(inverse, direction + [0])[:3]


def project_model(log):
    """The open project's model matrix (local to world) from a placement run's output."""
    line = [l for l in log.splitlines() if l.startswith("Project transform:")][0]
    return from_columns([float(v) for v in line.split(":")[1].split()])


def continued(placed_log, script, pause=0.3):
    """A script to go on with: the placement, the project's model matrix, the script's lines and
    the time PAUSE seconds after its last one."""
    log = open(placed_log).read()
    lines = open(script).read().splitlines()
    return Placement(log), project_model(log), lines, float(lines[-1].split()[0]) + pause


def pose(t, hand, p, d):
    return "%.4f %s pose %.6f %.6f %.6f %.6f %.6f %.6f" % (t, hand, p[0], p[1], p[2], d[0], d[1], d[2])


def main():
    placement = Placement(open(sys.argv[1]).read())
    lines = []
    t = 0.1
    for step in sys.argv[3:]:
        words = step.split(",")
        if words[0] in ("click", "aim", "aimat"):
            hand, view = words[1], int(words[2])
            if words[0] == "aimat":
                gx, gy = float(words[3]), float(words[4])
            else:
                fx, fy = (float(words[4]), float(words[5])) if len(words) > 5 else (0.5, 0.5)
                gx, gy = placement.control_point(view, words[3], fx, fy)
            origin, direction = placement.aim(view, gx, gy)
            p, d = placement.to_tracking(origin, direction)
            lines.append(pose(t, hand, p, d))
            placement.last[hand] = (origin, direction)
            if words[0] == "click":
                lines.append("%.4f %s press trigger" % (t + 0.2, hand))
                lines.append("%.4f %s release trigger" % (t + 0.4, hand))
            t += 0.6
        elif words[0] == "grab":
            hand = words[1]
            delta = [float(w) for w in words[2:5]]
            start = placement.handle()
            end = [start[i] + delta[i] for i in range(3)]
            ahead = [0.0, 0.0, -1.0]
            lines.append(pose(t, hand, placement.to_tracking(start), ahead))
            lines.append("%.4f %s press grip" % (t + 0.2, hand))
            lines.append(pose(t + 0.4, hand, placement.to_tracking(end), ahead))
            lines.append("%.4f %s release grip" % (t + 0.6, hand))
            t += 0.8
        elif words[0] == "wrist":
            placement.right_hand = [float(w) for w in words[1:4]]
            p = placement.right_hand
            lines.append("%.4f right pose %.6f %.6f %.6f 0 0 -1" % (t, p[0], p[1], p[2]))
            t += 0.1
        elif words[0] == "radial":
            hand = words[1]
            delta = [float(w) for w in words[2:5]]
            origin, direction = placement.last[hand]
            moved = [origin[i] + delta[i] for i in range(3)]
            lines.append("%.4f %s press pad" % (t, hand))
            p, d = placement.to_tracking(moved, direction)
            lines.append(pose(t + 0.2, hand, p, d))
            lines.append("%.4f %s release pad" % (t + 0.4, hand))
            placement.last[hand] = (moved, direction)
            t += 0.6
        elif words[0] == "wait":
            t += float(words[1])
        elif words[0] == "pose":
            hand = words[1]
            v = [float(w) for w in words[2:8]]
            lines.append("%.4f %s pose %s" % (t, hand, " ".join("%.6f" % x for x in v)))
            # Where a following radial step starts, in the world.
            placement.last[hand] = (apply(placement.world, v[0:3] + [1])[:3], apply(placement.world, v[3:6] + [0])[:3])
            t += 0.1
        elif words[0] == "head":
            lines.append("%.4f head %s" % (t, " ".join("%.6f" % float(w) for w in words[1:4])))
            t += 0.1
        elif words[0] in ("press", "release"):
            lines.append("%.4f %s %s %s" % (t, words[1], words[0], words[2]))
            t += 0.1
        else:
            raise SystemExit("unknown step " + step)
    open(sys.argv[2], "w").write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
