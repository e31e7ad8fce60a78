"""gen-colormaps.py as a module for the other texture generators, whose files share its PVR
writer and its write-or-check step: `from gencolormaps import colormaps` (a file name with
dashes cannot be imported by name)."""
import importlib.util
import os

_spec = importlib.util.spec_from_file_location(
    "gen_colormaps", os.path.join(os.path.dirname(os.path.abspath(__file__)), "gen-colormaps.py"))
colormaps = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(colormaps)
