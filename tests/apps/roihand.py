"""The region tool's scripted right hand in tracking space (y up, the volume 1.2 m ahead at the
height of the eyes), for the controller scripts of the region tool's host tests.

  hand = RoiHand(start)   # steps after START seconds; the eyes first move to look at the volume
  hand.box()              # the trigger held from one corner of a 40 cm box to the other
  hand.radial_right()     # the radial menu's right section
  hand.step(line, dt)     # one more step: "pose ...", "press trigger", ...
  print(hand.script())
"""


def pose(x, y, z):
    return f"pose {x} {y} {z} 0 0 -1"


class RoiHand:
    def __init__(self, start):
        self.out = [f"{start + 0.05:.3f} head 0 0.05 0.2"]
        self.t = start + 0.2

    def step(self, line, dt=0.1):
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
