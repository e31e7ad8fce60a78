#!/usr/bin/env python3
"""Writes pyqvistor.py, the proxy classes over the extension module _pyqvistor: one class per
registered class (found by its "_swigregister" entry), a method per member entry, a property
per "_get"/"_set" pair, and the free functions and constants as they are.

Usage: gen-pyqvistor-proxies.py OUTPUT (with _pyqvistor importable)."""
import os
import sys

import _pyqvistor as q

# Declared bases: an object of the derived class is accepted where its base is declared.
BASES = {
    "DataProvider": "IReader",
    "TIFFReader": "IReader",
    "PNGReader": "IReader",
    "JPEGReader": "IReader",
    "HDF5Reader": "IReader",
    "DICOMReader": "IReader",
    "OlympusReader": "IReader",
    "Operator": "IReader",
    "ChannelCombiner2": "Operator",
    "ChannelCombiner3": "Operator",
    "ChannelCombiner4": "Operator",
    "ChannelExtracter": "Operator",
    "ColorInverse": "Operator",
    "ConvertorTo8Bit": "Operator",
    "ConverterTo16Bit": "Operator",
    "ConverterToFloat": "Operator",
    "LinearTransform": "Operator",
}
# Members that take no object.
STATIC = {
    "Raster_GetMask", "Raster_ConstructEmpty", "Raster_ConstructEmptyFileMapped", "Raster_Combine",
    "Project_CreateMouselight", "Project_CreateImaris", "Project_CreateTestProject",
    "ConversionDriver_GetMaxBlockSize", "DICOMReader_RegisterDecoderCodecs", "DICOMReader_CleanupDecoderCodecs",
}

HEADER = '''"""Proxy classes over the engine's extension module _pyqvistor (generated at build by
scripts/gen-pyqvistor-proxies.py: edit that, not this)."""
try:
    from . import _pyqvistor
except ImportError:
    import _pyqvistor


class _Proxy:
    """An engine object: its pointer object is "this"."""

    def __repr__(self):
        return "<%s.%s; proxy of %r>" % (self.__class__.__module__, self.__class__.__name__,
                                         self.__dict__.get("this"))


def _no_constructor(self, *args):
    raise AttributeError("No constructor defined for " + self.__class__.__name__)

'''


def order(classes):
    """Bases before the classes derived from them."""
    done = []
    def visit(name):
        if name in done:
            return
        if BASES.get(name) in classes:
            visit(BASES[name])
        done.append(name)
    for name in sorted(classes):
        visit(name)
    return done


def main(output):
    names = sorted(n for n in dir(q) if not n.startswith("__"))
    entries = [n for n in names if callable(getattr(q, n))]
    constants = [n for n in names if isinstance(getattr(q, n), int) and not callable(getattr(q, n))]
    classes = {n[: -len("_swigregister")] for n in entries if n.endswith("_swigregister")}

    def owner(entry):
        """The class whose member the entry is (the longest class prefix), or None."""
        best = None
        for name in classes:
            if entry.startswith(name + "_") and (best is None or len(name) > len(best)):
                best = name
        return best

    members = {name: [] for name in classes}
    free = []
    for entry in entries:
        if entry.startswith(("new_", "delete_")) and entry.split("_", 1)[1] in classes:
            continue
        cls = owner(entry)
        if cls is None:
            free.append(entry)
        elif not entry.endswith(("_swigregister", "_swiginit")):
            members[cls].append(entry[len(cls) + 1:])

    lines = [HEADER]
    for name in order(classes):
        base = BASES.get(name, "_Proxy")
        lines.append("class %s(%s):" % (name, base))
        if "new_" + name in entries:
            lines.append("    def __init__(self, *args):")
            lines.append("        _pyqvistor.%s_swiginit(self, _pyqvistor.new_%s(*args))" % (name, name))
        else:
            lines.append("    __init__ = _no_constructor")
        fields = sorted({m[:-4] for m in members[name] if m.endswith("_get")})
        for field in fields:
            setter = "_pyqvistor.%s_%s_set" % (name, field) if field + "_set" in members[name] else "None"
            lines.append("    %s = property(_pyqvistor.%s_%s_get, %s)" % (field, name, field, setter))
        for member in sorted(members[name]):
            if member[:-4] in fields and member.endswith(("_get", "_set")):
                continue
            entry = "%s_%s" % (name, member)
            if member == "__array_interface__":
                continue
            if entry in STATIC or name == "FileSystem":
                lines.append("    %s = staticmethod(_pyqvistor.%s)" % (member, entry))
            else:
                lines.append("    def %s(self, *args):" % member)
                lines.append("        return _pyqvistor.%s(self, *args)" % entry)
        if "__array_interface__" in members[name]:
            # numpy.asarray(raster): a read-only view of the engine's buffer.
            lines.append("    __array_interface__ = property(_pyqvistor.%s___array_interface__)" % name)
        if "iterator" in members[name]:
            lines.append("    def __iter__(self):")
            lines.append("        return self.iterator()")
        if name == "SwigPyIterator":
            lines.append("    def __iter__(self):")
            lines.append("        return self")
        lines.append("")
        lines.append("")
        lines.append("_pyqvistor.%s_swigregister(%s)" % (name, name))
        lines.append("")
        lines.append("")
    for entry in free:
        lines.append("%s = _pyqvistor.%s" % (entry, entry))
    lines.append("")
    for constant in constants:
        lines.append("%s = _pyqvistor.%s" % (constant, constant))
    text = "\n".join(lines) + "\n"
    temporary = output + ".tmp"
    with open(temporary, "w") as f:
        f.write(text)
    os.replace(temporary, output)


if __name__ == "__main__":
    main(sys.argv[1])
