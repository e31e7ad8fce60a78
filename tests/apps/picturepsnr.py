"""Peak signal-to-noise ratio between two 8-bit RGB pictures of one size, in dB (99 when they are
equal), for the host tests that compare a picture a tool made with the same view drawn again:
psnr(load(A), load(B))."""
import numpy as np
from PIL import Image


def load(path):
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.float64)


def psnr(a, b):
    assert a.shape == b.shape, (a.shape, b.shape)
    mse = np.mean((a - b) ** 2)
    return 99.0 if mse == 0 else float(10 * np.log10(255.0 ** 2 / mse))
