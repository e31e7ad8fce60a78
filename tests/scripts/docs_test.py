#!/usr/bin/env python3
"""The README and the guide under docs/ hold together.

    docs_test.py links ROOT
        every relative link and picture in README.md and docs/*.md names a file of the tree
        (and, with #anchor, a heading of that page); every page of docs/ is reached from the
        README.
    docs_test.py run ROOT BUILD
        every shell block marked `<!-- runnable -->` runs as shown and exits 0: `build/` is the
        build folder, `/tmp/` a folder of the test's own, `xvfb-run -a` is dropped when a display
        is already there.
    docs_test.py programs ROOT
        the programs of the build folder that the runnable blocks run (build/..., one a line):
        scripts/run-example.sh must make each of them (tests/scripts/runexample_test.sh).
    docs_test.py pictures ROOT BUILD OUT
        scripts/make-doc-pictures.sh makes the guide's pictures of a small sample into OUT; every
        picture the guide links under docs/pictures/ is among them, and none is blank.
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def pages(root):
    yield os.path.join(root, "README.md")
    docs = os.path.join(root, "docs")
    for name in sorted(os.listdir(docs)):
        if name.endswith(".md"):
            yield os.path.join(docs, name)


def anchors(path):
    """GitHub-style heading anchors of a Markdown page."""
    found = set()
    for line in open(path, encoding="utf-8"):
        m = re.match(r"#+\s+(.*)", line)
        if m:
            text = re.sub(r"[^\w\- ]", "", m.group(1).strip().lower())
            found.add(text.replace(" ", "-"))
    return found


def links(root):
    problems = []
    reached = set()
    for page in pages(root):
        text = open(page, encoding="utf-8").read()
        # Code blocks and inline code hold commands and syntax, not links.
        text = re.sub(r"```.*?```", "", text, flags=re.S)
        text = re.sub(r"`[^`\n]*`", "", text)
        for target in LINK.findall(text):
            if re.match(r"[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            full = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            if not os.path.exists(full):
                problems.append("%s: %s does not exist" % (os.path.relpath(page, root), target))
                continue
            if page.endswith("README.md"):
                reached.add(full)
            if anchor and full.endswith(".md") and anchor not in anchors(full):
                problems.append("%s: no heading #%s in %s" % (os.path.relpath(page, root), anchor, path))
    for page in pages(root):
        if not page.endswith("README.md") and page not in reached:
            problems.append("docs/%s is not reached from the README" % os.path.basename(page))
    return problems


def runnable_blocks(root):
    """(page, first line, text) of each indented or fenced block after a runnable mark."""
    for page in pages(root):
        lines = open(page, encoding="utf-8").read().split("\n")
        i = 0
        while i < len(lines):
            if lines[i].strip() == "<!-- runnable -->":
                start = i + 1
                while start < len(lines) and not lines[start].strip():
                    start += 1
                block = []
                j = start
                if lines[j].startswith("```"):
                    j += 1
                    while not lines[j].startswith("```"):
                        block.append(lines[j])
                        j += 1
                else:
                    while j < len(lines) and (lines[j].startswith("    ") or not lines[j].strip()):
                        block.append(lines[j][4:])
                        j += 1
                yield os.path.relpath(page, root), start + 1, "\n".join(block).strip() + "\n"
                i = j
            i += 1


def programs(root):
    """The build-folder programs the runnable blocks start: a word build/... that begins a
    command (after a shell separator or xvfb-run -a)."""
    found = set()
    for _, _, text in runnable_blocks(root):
        for m in re.finditer(r"(?:^|[;&|(]|\$\(|xvfb-run -a)\s*(build/[\w./-]+)", text, flags=re.M):
            found.add(m.group(1))
    return sorted(found)


def run(root, build):
    problems = []
    blocks = list(runnable_blocks(root))
    if not blocks:
        return ["no block is marked runnable"]
    scratch = tempfile.mkdtemp(prefix="qvdocs-")
    try:
        os.symlink(os.path.realpath(build), os.path.join(scratch, "build"))
        for name in ("examples", "scripts"):
            os.symlink(os.path.join(root, name), os.path.join(scratch, name))
        # With QVISTOR_HOME set the engine reads its resource archive from the working folder.
        os.symlink(os.path.join(os.path.realpath(build), "data.kz"), os.path.join(scratch, "data.kz"))
        tmp = os.path.join(scratch, "tmp")
        os.mkdir(tmp)
        for page, line, text in blocks:
            script = text.replace("/tmp/", tmp + "/")
            if os.environ.get("DISPLAY"):
                script = script.replace("xvfb-run -a ", "")
            done = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=scratch,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=900)
            tail = done.stdout.decode("utf-8", "replace").strip().splitlines()[-8:]
            if done.returncode != 0:
                problems.append("%s:%d exits %d:\n  %s" % (page, line, done.returncode, "\n  ".join(tail)))
            else:
                print("%s:%d ran" % (page, line))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return problems


def png_chunks(path):
    """The IHDR fields and the joined IDAT bytes of a PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, header = 8, b"", b""
    while pos < len(data):
        size = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        if kind == b"IHDR":
            header = data[pos + 8:pos + 8 + size]
        elif kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + size]
        pos += 12 + size
    return header, idat


def png_pixels_digest(path):
    """A digest of a PNG's size and inflated scan lines (the same encoder writes the same
    pixels the same way)."""
    header, idat = png_chunks(path)
    return hashlib.sha256(header + zlib.decompress(idat)).hexdigest()


def png_spread(path, enough=256):
    """The largest difference between two samples of an 8-bit PNG (0 for a blank picture), or
    the first that reaches `enough`: the rows below it are not decoded (a loop in Python)."""
    header, idat = png_chunks(path)
    width, height = int.from_bytes(header[:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour = header[8], header[9]
    assert depth == 8, (path, depth)
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    prev, pos = bytearray(stride), 0
    low, high = 255, 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        colour_samples = [v for x, v in enumerate(line) if x % channels < min(channels, 3)]
        low, high = min(low, min(colour_samples)), max(high, max(colour_samples))
        if high - low >= enough:
            break
    return max(high - low, 0)


def pictures(root, build, out):
    problems = []
    shutil.rmtree(out, ignore_errors=True)
    made = subprocess.run([os.path.join(root, "scripts", "make-doc-pictures.sh"), out, "64", "64", "24"],
                          env=dict(os.environ, QVISTOR_BUILD_DIR=build), timeout=1200)
    if made.returncode != 0:
        return ["scripts/make-doc-pictures.sh exits %d" % made.returncode]
    linked = set()
    for page in pages(root):
        for target in LINK.findall(open(page, encoding="utf-8").read()):
            full = os.path.normpath(os.path.join(os.path.dirname(page), target.partition("#")[0]))
            if os.path.dirname(full) == os.path.join(root, "docs", "pictures"):
                linked.add(os.path.basename(full))
    if not linked:
        return ["the guide links no picture under docs/pictures/"]
    for name in sorted(linked):
        made = os.path.join(out, name)
        if not os.path.exists(made):
            problems.append("%s is linked but scripts/make-doc-pictures.sh does not make it" % name)
        elif png_spread(made, 16) < 16:
            problems.append("%s is blank" % name)
        else:
            print("%s made, not blank" % name)
    # Each picture shows a thing of its own: none repeats another's pixels.
    seen = {}
    for name in sorted(linked):
        made = os.path.join(out, name)
        if os.path.exists(made):
            digest = png_pixels_digest(made)
            if digest in seen:
                problems.append("%s shows the same picture as %s" % (name, seen[digest]))
            seen.setdefault(digest, name)
    return problems


def main():
    mode, root = sys.argv[1], os.path.realpath(sys.argv[2])
    if mode == "links":
        problems = links(root)
    elif mode == "run":
        problems = run(root, sys.argv[3])
    elif mode == "pictures":
        problems = pictures(root, sys.argv[3], sys.argv[4])
    elif mode == "programs":
        print("\n".join(programs(root)))
        return
    else:
        sys.exit("unknown mode " + mode)
    for p in problems:
        print("FAILED: " + p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
