#!/usr/bin/env python3
"""Writes the HET dictionary resources from a table of residue bonds.

    gen-het-dictionary.py TABLE OUTDIR

OUTDIR/het_dictionary_header: one 12-byte record per residue, sorted by the residue code
in byte order: 3 code characters (blank-padded), an unused byte, uint32 little-endian offset
into het_dictionary, int32 little-endian number of atom entries.
OUTDIR/het_dictionary: at each offset, the residue's atom entries: a 4-character name, one
byte n, then n partner names of 4 characters. Names are left-justified and blank-padded, the
way the readers match them against " CA " (PDB) and "CA" (mmCIF).
"""
import struct
import sys


def padded(name, width):
    data = name.encode("ascii")
    if not data or len(data) > width:
        raise SystemExit(f"name {name!r} does not fit {width} characters")
    return data.ljust(width, b" ")


def read_table(path):
    residues = {}
    with open(path, encoding="ascii") as table:
        for number, line in enumerate(table, 1):
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            code, items = fields[0], fields[1:]
            if code in residues:
                raise SystemExit(f"{path}:{number}: residue {code} listed twice")
            # Atom entries in the order the atoms first appear, each with its partners.
            entries = {}
            for item in items:
                first, _, second = item.partition("-")
                entries.setdefault(first, [])
                if second:
                    entries[first].append(second)
            residues[code] = entries
    return residues


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    residues = read_table(sys.argv[1])
    header = bytearray()
    body = bytearray()
    for code in sorted(residues, key=lambda c: padded(c, 3)):
        entries = residues[code]
        header += padded(code, 3) + b" " + struct.pack("<Ii", len(body), len(entries))
        for name, partners in entries.items():
            if len(partners) > 255:
                raise SystemExit(f"{code} {name}: more than 255 partners")
            body += padded(name, 4) + bytes([len(partners)])
            for partner in partners:
                body += padded(partner, 4)
    with open(f"{sys.argv[2]}/het_dictionary_header", "wb") as out:
        out.write(header)
    with open(f"{sys.argv[2]}/het_dictionary", "wb") as out:
        out.write(body)


if __name__ == "__main__":
    main()
