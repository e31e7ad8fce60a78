"""The region tool's scripted right hand in tracking space (y up, the volume 1.2 m ahead at the
height of the eyes), for the controller scripts of the region tool's host tests.

  hand = RoiHand(start)   # steps after START seconds; the eyes first move to look at the volume
  hand = RoiHand(start, world)  # the same places for a user whose tracking space the room turned:
                          # WORLD is the run's tracking-to-world matrix (menuaim's Placement.world)
  hand.box()              # the trigger held from one corner of a 40 cm box to the other
  hand.radial_right()     # the radial menu's right section
  hand.step(line, dt)     # one more step: "pose ...", "press trigger", ...
  print(hand.script())
"""


def pose(x, y, z):
    return f"pose {x} {y} {z} 0 0 -1"


# The tracking-to-world matrix (rows) of a user alone with the project: x, -z and y of the
# tracking space are the world's x, y and z. The hand's places are given in that space.
ALONE = [[1, 0, 0, 0], [0, 0, -1, -1.221688], [0, 1, 0, 1.2], [0, 0, 0, 1]]


def _moved(m, v, w):
    return [sum(m[r][k] * (list(v) + [w])[k] for k in range(4)) for r in range(3)]


class RoiHand:
    def __init__(self, start, world=None):
        self.seat = None
        if world is not None:
            from menuaim import mat_mul, rigid_inverse
            self.seat = mat_mul(rigid_inverse(world), ALONE)
        head = self._place([0.0, 0.05, 0.2])
        look = "" if self.seat is None else " %g %g %g" % tuple(self._place([0.0, 0.0, -1.0], 0))
        self.out = [f"{start + 0.05:.3f} head {head[0]:g} {head[1]:g} {head[2]:g}{look}"]
        self.t = start + 0.2

    def _place(self, p, w=1):
        return list(p) if self.seat is None else _moved(self.seat, p, w)

    def step(self, line, dt=0.1):
        words = line.split()
        if self.seat is not None and words[0] == "pose":
            numbers = [float(v) for v in words[1:]]
            p, d = self._place(numbers[:3]), self._place(numbers[3:], 0)
            line = "pose " + " ".join(f"{v:.6f}" for v in p + d)
        self.out.append(f"{self.t:.3f} right {line}")
        self.t += dt

    def box(self):
        self.step(pose(-0.2, 0.0, -1.0))
        self.step("press trigger")
        self.step(pose(0.0, 0.05, -1.2))
        self.step(pose(0.2, 0.15, -1.4))
        self.step("release trigger", 0.4)

    def radial_right(self):
        self.step(pose(0.0, 0.0, -1.0))
        self.step("press pad")
        self.step(pose(0.1, 0.0, -1.0))
        self.step(pose(0.1, 0.0, -1.0))
        self.step("release pad", 0.5)

    def script(self):
        return "\n".join(self.out)
