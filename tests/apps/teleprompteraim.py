#!/usr/bin/env python3
"""The teleprompter test's hands and pictures, from what `qvistor view --controllers` printed.

  teleprompteraim.py script LOG OUT START STEP...
      Appends steps to a script from START seconds, aimed from the points LOG printed:
        flip            the right (watch) wrist turned towards the eyes: the flip menu opens
        unflip          the right hand lowered again: the flip menu closes
        item:NAME       the left hand grabs the flip menu's item NAME ("Flip menu item NAME: X Y Z")
        button:KEY      the left hand grabs the podium's button KEY ("Podium button KEY: X Y Z")
        drag:DX,DY,DZ,S the left hand holds the teleprompter's handle displaced by D (world) for
                        S seconds, then lets go
        wait:S
  teleprompteraim.py shift STILL SCROLLED OFFSET
      The scrolled target's rows are the still one's moved up by OFFSET panel units of 200
      pixels each (to within 2 pixels).
  teleprompteraim.py quad LOG SHOT TARGET
      The window's picture (SHOT) shows the read-back target (TARGET) where the printed quad
      corners fall through the printed world-to-clip matrix, tinted red as the panel's quad is:
      red within 2 levels on average and 24 at the 99th percentile, no green or blue.
"""
import os
import sys

import numpy as np
from skimage.io import imread

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from handaim import Hands  # noqa: E402
from menuaim import Placement, from_columns  # noqa: E402

# Where the right hand rests and where it turns its wrist up (tracking space): pointing left,
# the back of the wrist (the watch) faces the head.
REST = "right pose 0.2 1.0 -0.3 0 -1 0"
FLIP = "right pose 0.05 1.3 -0.35 -1 0 0"
LEFT_REST = "left pose -0.3 1.0 -0.3 0 -1 0"


def points(log, prefix):
    found = {}
    for line in log.splitlines():
        if line.startswith(prefix + " "):
            name, _, rest = line[len(prefix) + 1:].partition(":")
            found[name] = [float(v) for v in rest.split()]
    return found


def script(log_path, out_path, start, steps):
    log = open(log_path).read()
    hands = Hands(Placement(log).world)
    items, buttons = points(log, "Flip menu item"), points(log, "Podium button")
    handle = points(log, "Podium handle").get("teleprompter")
    t, out = start, []

    def held(at):
        # The grip takes what the controller itself (not its pointer's tip) touches.
        p = hands.to_tracking(at)
        return "pose %.6f %.6f %.6f 0 0 -1" % (p[0], p[1], p[2])

    def grab(at, hold=0.35):
        nonlocal t
        out.extend(["%.3f left %s" % (t, held(at)), "%.3f left press grip" % (t + 0.1),
                    "%.3f left release grip" % (t + 0.1 + hold), "%.3f %s" % (t + 0.2 + hold, LEFT_REST)])
        t += 0.3 + hold

    for step in steps:
        kind, _, rest = step.partition(":")
        if kind == "flip":
            out.append("%.3f %s" % (t, FLIP))
            t += 0.3
        elif kind == "unflip":
            out.append("%.3f %s" % (t, REST))
            t += 0.3
        elif kind == "item":
            grab(items[rest])
        elif kind == "button":
            grab(buttons[rest])
        elif kind == "drag":
            dx, dy, dz, seconds = (float(v) for v in rest.split(","))
            moved = [handle[0] + dx, handle[1] + dy, handle[2] + dz]
            out.extend(["%.3f left %s" % (t, held(handle)), "%.3f left press grip" % (t + 0.1),
                        "%.3f left %s" % (t + 0.2, held(moved)),
                        "%.3f left release grip" % (t + 0.2 + seconds), "%.3f %s" % (t + 0.3 + seconds, LEFT_REST)])
            t += 0.4 + seconds
        elif kind == "wait":
            t += float(rest)
        else:
            raise SystemExit("unknown step " + step)
    with open(out_path, "a") as f:
        f.write("\n".join(out) + "\n")
    print("%.3f" % t)


def grey(path):
    image = imread(path).astype(np.float64)
    return image[..., :3].mean(axis=2) if image.ndim == 3 else image


def shift(still_path, scrolled_path, offset):
    still, scrolled = grey(still_path), grey(scrolled_path)
    assert still.shape == scrolled.shape == (400, 600), (still.shape, scrolled.shape)
    want = float(offset) * 200.0
    # The scroll that matches best: the scrolled row y shows the still row y + s.
    errors = {}
    for s in range(0, 300):
        overlap = still.shape[0] - s
        if overlap < 100:
            break
        errors[s] = np.abs(scrolled[:overlap] - still[s:s + overlap]).mean()
    best = min(errors, key=errors.get)
    assert abs(best - want) <= 2.0, "the text moved %d pixels, the offset says %.1f" % (best, want)
    # Text there is, and it did move: unmoved rows match worse.
    assert still.std() > 10 and errors[0] > 4 * errors[best] + 1, (errors[0], errors[best])
    print("moved %d pixels for offset %.4f (%.1f pixels)" % (best, float(offset), want))


def quad(log_path, shot_path, target_path):
    """The CPU placement: eye 0's picture of the quad (each eye pixel centre's ray meets the
    quad's plane; the target sampled there bilinearly in linear light, as an sRGB texture is,
    times the quad's red), of which the window shows the middle half of the rows, each eye row
    on two window rows."""
    log = open(log_path).read()
    corners = world_to_clip = None
    for line in log.splitlines():
        if line.startswith("Teleprompter quad:"):
            corners = np.array([float(v) for v in line.split(":")[1].split()]).reshape(3, 3)
        elif line.startswith("World to clip:"):
            world_to_clip = np.array(from_columns([float(v) for v in line.split(":")[1].split()]))
    assert corners is not None and world_to_clip is not None, "no quad or no projection printed"
    shot = imread(shot_path).astype(np.float64)[..., :3]
    light = (imread(target_path).astype(np.float64)[..., 0] / 255.0) ** 2.2
    height, width = shot.shape[:2]
    th, tw = light.shape
    a, b, c = corners
    ys, xs = np.mgrid[0:height, 0:width]
    nx, ny = (xs.ravel() + 0.5) / width * 2 - 1, 1 - (ys.ravel() + 0.5) / height * 2
    inverse = np.linalg.inv(world_to_clip)

    def unproject(z):
        p = np.c_[nx, ny, np.full_like(nx, z), np.ones_like(nx)] @ inverse.T
        return p[:, :3] / p[:, 3:4]

    near, far = unproject(-1.0), unproject(1.0)
    ray, normal = far - near, np.cross(b - a, c - a)
    hit = near + ray * (((a - near) @ normal) / (ray @ normal))[:, None]
    e1, e2 = b - a, c - a
    gram = np.array([[e1 @ e1, e1 @ e2], [e1 @ e2, e2 @ e2]])
    u, v = np.linalg.solve(gram, np.c_[(hit - a) @ e1, (hit - a) @ e2].T)
    on = (u > 0) & (u < 1) & (v > 0) & (v < 1)
    # Texel centres at half integers; the target's rows run from the panel's top (v = 1).
    tx, ty = u * tw - 0.5, (1 - v) * th - 0.5
    x0 = np.clip(np.floor(tx).astype(int), 0, tw - 2)
    y0 = np.clip(np.floor(ty).astype(int), 0, th - 2)
    fx, fy = np.clip(tx - x0, 0, 1), np.clip(ty - y0, 0, 1)
    sampled = (light[y0, x0] * (1 - fx) * (1 - fy) + light[y0, x0 + 1] * fx * (1 - fy) +
               light[y0 + 1, x0] * (1 - fx) * fy + light[y0 + 1, x0 + 1] * fx * fy)
    eye = (255 * sampled ** (1 / 2.2)).reshape(height, width)
    # Pixels on the quad's edge may fall either way: only those whose neighbours are all on it.
    eye_on = on.reshape(height, width)
    eye_on[1:-1, 1:-1] &= (eye_on[:-2, 1:-1] & eye_on[2:, 1:-1] & eye_on[1:-1, :-2] & eye_on[1:-1, 2:])
    eye_on[[0, -1], :] = False
    eye_on[:, [0, -1]] = False
    # Window row y shows eye row height / 4 + y / 2; the lowest fifth holds the desktop's panel.
    rows = np.arange(int(0.8 * height))
    source = (height // 4 + rows // 2)
    expected, inside = eye[source], eye_on[source]
    seen = shot[rows]
    assert inside.sum() > 20000, "too little of the quad in the window (%d pixels)" % inside.sum()
    red_error = np.abs(seen[..., 0] - expected)[inside]
    assert red_error.mean() <= 2 and np.percentile(red_error, 99) <= 24, (red_error.mean(), np.percentile(red_error, 99))
    assert np.percentile(seen[..., 1:][inside], 99) <= 8, "green or blue on the red-tinted panel"
    text = inside & (expected > 128)
    assert text.sum() > 1000, "hardly any text on the panel (%d pixels)" % text.sum()
    print("quad: %d pixels, red error mean %.2f, 99th percentile %.1f, %d text pixels" %
          (inside.sum(), red_error.mean(), np.percentile(red_error, 99), text.sum()))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "script":
        script(sys.argv[2], sys.argv[3], float(sys.argv[4]), sys.argv[5:])
    elif command == "shift":
        shift(*sys.argv[2:5])
    elif command == "quad":
        quad(*sys.argv[2:5])
    else:
        raise SystemExit(__doc__)
