"""The emission-absorption picture of an 8-bit volume ray-marched on the CPU with numpy, as the
engine's "Emission Absorption" render draws it through the transfer function, and how a
screenshot matches it (shared by the host tests that change the volume from the menus).

  colour, alpha, hit = march(volume, matrix16, width, height, params, table)
  mean, p99, pixels, predicted = compare(picture, background, colour, alpha)

volume: numpy array [z][y][x] of bytes (0 to 255, read as 0 to 1); matrix16: the project-to-
clip matrix as `view --print-projection` prints it, column by column (project coordinates are
voxel units about the volume's centre); params: {"Contrast", "Intensity", "Window",
"Threshold", "Density", "Opacity"} in shader units; table: the 255 RGBA texels of the baked
transfer function (texel i for the value i / 255, bytes), which the render reads as its palette,
or the N texels of a colour map (texel i centred on the value (i + 0.5) / N).

The render's model, per sample 0.5 voxel apart (trilinear interpolation): the strength
v = Intensity * ((x - Window.low) / (Window.high - Window.low), clamped) ^ Contrast inside the
threshold range, else 0; the table's colour at v, and its opacity times v times Opacity; each
sample's opacity corrected to the step (1 - (1 - a) ^ (Density * step)), composited front to
back. The volume pass lays its premultiplied colour over the picture with sRGB writing off,
so the screenshot is colour + (1 - alpha) * background, in bytes as stored.

march samples each ray at the mean of the engine's random offset of its first sample; hit
tells the pixels whose rays cross the volume's box."""
import os
import sys

import numpy as np
from scipy import ndimage

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngrows import decode  # noqa: E402


def read_picture(path):
    w, h, rows = decode(path)
    return np.array([list(r) for r in rows], dtype=float).reshape(h, w, 3)


def table_from_hex(text):
    # The raster as the editor prints it: 255 texels of 8 hex digits, row 0 first, which
    # holds the highest value; returned with texel i for the value i / 255.
    rows = [[int(text[8 * i + 2 * k:8 * i + 2 * k + 2], 16) for k in range(4)] for i in range(255)]
    return np.array(rows[::-1], dtype=float)


def colour_maps(folder):
    """The built-in colour maps (ColorMap_N.pvr under folder, 1 x N RGBA8 texels after the
    52-byte header, the first row for the highest value) by the engine's palette name: the
    SHA-256 of their texel bytes; each as (file name, texels with texel i for the lowest first)."""
    import glob
    import hashlib
    maps = {}
    for path in sorted(glob.glob(os.path.join(folder, "ColorMap_*.pvr"))):
        data = open(path, "rb").read()[52:]
        texels = np.frombuffer(data, np.uint8).reshape(-1, 4).astype(float)
        maps[hashlib.sha256(data).hexdigest()] = (os.path.basename(path), texels[::-1].copy())
    return maps


def bake(colors, opacity):
    """The 255 texels a transfer function of these stops bakes to: colours and opacities
    linearly interpolated between neighbouring stops sorted by position, the nearest stop's
    value beyond them, white without colour stops, opaque without opacity stops."""
    v = np.arange(255) / 255.0

    def ramp(stops, default):
        if not stops:
            return np.tile(np.array(default, float), (255, 1))
        stops = sorted(stops, key=lambda s: s[0])
        positions = np.array([s[0] for s in stops])
        values = np.array([s[1] for s in stops], float).reshape(len(stops), -1)
        return np.stack([np.interp(v, positions, values[:, k]) for k in range(values.shape[1])], axis=1)

    rgb = ramp([(p, c) for p, c in colors], [1.0, 1.0, 1.0])
    a = ramp([(p, [o]) for p, o in opacity], [1.0])
    return np.concatenate([rgb, a], axis=1) * 255.0


def strength(x, params):
    low, high = params["Window"]
    t0, t1 = params["Threshold"]
    n = np.clip((x - low) / max(high - low, 1e-6), 0.0, 1.0)
    e = max(params["Contrast"], 1e-3)
    v = params["Intensity"] * n ** e
    return np.where((x < t0) | (x > t1), 0.0, v)


def march(volume, matrix16, width, height, params, table):
    nz, ny, nx = volume.shape
    side = float(max(nx, ny, nz))
    half = np.array([nx, ny, nz], float) / 2.0
    m = np.array([float(v) for v in matrix16]).reshape(4, 4).T
    inv = np.linalg.inv(m)
    ys, xs = np.mgrid[0:height, 0:width]
    ndc = np.stack([(xs + 0.5) / width * 2 - 1, 1 - (ys + 0.5) / height * 2], axis=-1).reshape(-1, 2)
    near = np.c_[ndc, -np.ones(len(ndc)), np.ones(len(ndc))] @ inv.T
    far = np.c_[ndc, np.ones(len(ndc)), np.ones(len(ndc))] @ inv.T
    near, far = near[:, :3] / near[:, 3:], far[:, :3] / far[:, 3:]
    direction = far - near
    direction /= np.linalg.norm(direction, axis=1, keepdims=True)
    # The box's entry and exit along each ray.
    with np.errstate(divide="ignore", invalid="ignore"):
        t0 = (-half - near) / direction
        t1 = (half - near) / direction
    t_in = np.nanmax(np.minimum(t0, t1), axis=1).clip(min=0.0)
    t_out = np.nanmin(np.maximum(t0, t1), axis=1)
    hit = t_out > t_in
    colour = np.zeros((len(ndc), 3))
    transmittance = np.ones(len(ndc))
    step = 0.5  # voxels: half a voxel of the longest side
    exponent = params["Density"] * step / side
    data = volume.astype(float) / 255.0
    rows = np.flatnonzero(hit)
    origin, ray, length = near[rows] + direction[rows] * t_in[rows, None], direction[rows], t_out[rows] - t_in[rows]
    c = np.zeros((len(rows), 3))
    t = np.ones(len(rows))
    for k in range(int(np.ceil(length.max() / step)) + 1):
        at = (k + 0.5) * step  # the engine's random offset, at its mean
        # Only the rays still inside the box: a ray that left it adds nothing.
        live = np.flatnonzero(at < length)
        if not len(live):
            break
        p = origin[live] + ray[live] * at
        # Voxel centres lie half a voxel inside the box; the texture clamps at its edges.
        coords = [p[:, 2] + half[2] - 0.5, p[:, 1] + half[1] - 0.5, p[:, 0] + half[0] - 0.5]
        x = ndimage.map_coordinates(data, coords, order=1, mode="nearest")
        v = strength(x, params)
        # The palette texture read at 1 - v, filtered between its texels.
        n = len(table)
        e = np.clip(v * n - 0.5, 0.0, n - 1.0)
        lo = np.floor(e).astype(int)
        hi = np.minimum(lo + 1, n - 1)
        f = (e - lo)[:, None]
        texel = (table[lo] * (1 - f) + table[hi] * f) / 255.0
        a_sample = np.clip(v * texel[:, 3] * params["Opacity"], 0.0, 0.999)
        a = 1.0 - (1.0 - a_sample) ** exponent
        c[live] += (t[live] * a)[:, None] * texel[:, :3]
        t[live] *= 1.0 - a
    colour[rows] = c
    transmittance[rows] = t
    return colour.reshape(height, width, 3), (1.0 - transmittance).reshape(height, width), hit.reshape(height, width)


def compare(picture, background, colour, alpha):
    """The mean and the 99th percentile of the absolute difference (0 to 255) between the
    picture and the prediction over the pixels where the predicted volume shows (alpha at
    least 0.02), 2 pixels inside their outline; both smoothed over 3 x 3 pixels. Also their
    count and the predicted picture."""
    predicted = colour * 255.0 + (1.0 - alpha)[..., None] * background
    inside = ndimage.binary_erosion(alpha >= 0.02, iterations=2)
    smooth = lambda a: np.stack([ndimage.uniform_filter(a[..., k], 3) for k in range(3)], axis=-1)
    diff = np.abs(smooth(picture) - smooth(predicted)).mean(axis=2)[inside]
    if not diff.size:
        return 0.0, 0.0, 0, predicted
    return float(diff.mean()), float(np.percentile(diff, 99)), int(inside.sum()), predicted
