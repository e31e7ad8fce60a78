#!/usr/bin/env bash
# The key-frame tool by hand, over the scripted OpenVR runtime: the right hand takes the Key
# Frames tool; with the head at H0 its trigger records key frame 1; the radial menu's right
# section moves the time on, the left hand (the transformation tool) moves the data, the head
# goes to H1 and the trigger records key frame 2; the head goes back, the time moves on again,
# the data moves again and "Copy Previous Keyframe" (down) records key frame 3 with key frame
# 2's view. The key frames hold the views and the data's poses the script gave them, and `view
# --keyframe-time` puts the data where each key frame had it; the controller's display shows the
# time and key frame. In a later run the menu's capture
# box films the animation: an MP4 in the videos folder's <project>/ that ffprobe reads at
# 1920 x 1080.
# usage: keyframetool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_nothing_seen
find "$QVISTOR_HOME" -name '*.mp4' -delete 2>/dev/null

qv_sample_project
qv_place_controllers

# Tracking space: the data stands ahead of the user at about 1 m height (the transformation
# tool's host test grips it there).
h0="0.3 0.25 0.2" h1="-0.2 0.35 0.1"
$py - "$here" "$work/placed.log" "$work/hand.txt" "$h0" "$h1" <<'PY' || fail "hand script"
import subprocess, sys
sys.path.insert(0, sys.argv[1])
lines = sys.argv[2]
left, top, right, bottom = [float(v) for v in [l for l in open(lines).read().splitlines()
                                                if l.startswith("Control 2 UserContentRight ")][0].split()[3:7]]
aspect = (top - bottom) / (right - left)
heads = [",".join(h.split()) for h in sys.argv[4:6]]
away = "pose,right,0.3,1.0,-0.2,0,-1,0"  # the right hand points at the floor, at no menu
def grab(a, b):
    return ["pose,left,%s,0,0,-1" % a, "press,left,grip", "wait,0.2", "pose,left,%s,0.5,0.2,-1" % b, "wait,0.2",
            "release,left,grip", "pose,left,-0.4,0.8,0.2,0,-1,0", "wait,0.2"]
# The head stands at H0 but while key frame 2 takes its view: the radial menu faces the head.
steps = ["click,right,1,KeyFrameTool", "wait,0.5", "head," + heads[0], away, "press,right,trigger", "release,right,trigger",
         "wait,0.3", away, "radial,right,0.1,0,0", "wait,0.3"]
steps += grab("0.0,1.0,-0.4", "0.15,1.05,-0.45")
steps += ["head," + heads[1], away, "press,right,trigger", "release,right,trigger", "wait,0.3", "head," + heads[0], away,
          "radial,right,0.1,0,0", "wait,0.3"]
steps += grab("0.15,1.05,-0.45", "0.05,1.1,-0.35")
steps += [away, "radial,right,0,0,-0.1", "wait,0.5"]
subprocess.run([sys.executable, sys.argv[1] + "/menuaim.py", lines, sys.argv[3]] + steps, check=True)
# Later, in another run: the menu's capture box (a square 7 % of the menu's height high at 56 %,
# 40 %) films the animation.
steps = ["click,right,1,KeyFrameTool", "wait,0.5", "click,right,2,UserContentRight,%.6f,0.435" % (0.56 + 0.035 * aspect),
         "wait,4.0", away]
subprocess.run([sys.executable, sys.argv[1] + "/menuaim.py", lines, sys.argv[3] + ".film"] + steps, check=True)
PY
"$app" view "$project" --menu help --controllers "$work/hand.txt" >"$work/hand.log" 2>&1 || fail "hand run: $(tail -5 "$work/hand.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/hand.log" || fail "replay: $(grep 'Controller script' "$work/hand.log")"
grep -q "^Tools: right KeyFrameTool," "$work/hand.log" || fail "tool: $(grep '^Tools' "$work/hand.log")"
grep -q "^Key frames: 3," "$work/hand.log" || fail "not three key frames: $(grep '^Key frame' "$work/hand.log")"
# Every icon of the radial menu is shipped: a missing texture asserts beside the success.
grep -q "QVASSERT" "$work/hand.log" && fail "an assertion in the hand run: $(grep -A1 QVASSERT "$work/hand.log" | head -4)"
# The controller's 150 x 75 display, as the text engine drew it: the time in green on the upper
# line, the key frame under the cursor (the third, where the script left the time) in blue on
# the lower one.
display=$(grep '^Key-frame display: ' "$work/hand.log") || fail "no display: $(grep -i 'key' "$work/hand.log" | tail -3)"
$py - "$display" "$(sed -n 's/^Key frames: 3, time \([0-9]*\) ms.*/\1/p' "$work/hand.log")" <<'PY' || fail "display: $display"
import sys
words = sys.argv[1].split()
assert words[2:5] == ["150", "x", "75,"], words
green = [int(words[6]), int(words[7].rstrip(","))]
blue = [int(words[9]), int(words[10].rstrip(","))]
text = sys.argv[1].split(" text ", 1)[1]
assert "Time (s):  </c></b>%.1f|" % (int(sys.argv[2]) / 1000.0) in text and text.endswith("Frame:  </c></b> #3 "), text
# The green line above, the blue one below (a few blended edge pixels aside).
assert green[0] > 20 and blue[1] > 20, (green, blue)
assert green[1] <= 0.1 * green[0] and blue[0] <= 0.1 * blue[1], (green, blue)
PY

# Each key frame's time, read back in a new engine with --keyframe-time: the data stands where
# the key frame had it.
for k in 1 2 3; do
    at=$(sed -n "s/^Key frame $k: \([0-9]*\) ms .*/\1/p" "$work/hand.log")
    "$app" view "$project" --keyframe-time "$at" --controllers "$work/still.txt" >"$work/at$k.log" 2>&1 ||
        fail "--keyframe-time $at: $(tail -5 "$work/at$k.log")"
done
$py - "$work" "$h0" "$h1" <<'PY' || fail "the key frames do not hold what the script did"
import sys
import numpy as np
work = sys.argv[1]
heads = [np.array([float(v) for v in h.split()]) for h in sys.argv[2:4]]
def lines(log):
    return open(f"{work}/{log}.log").read().splitlines()
def matrix(log, what):
    for line in lines(log):
        if line.startswith(what + ":"):
            return np.array([float(v) for v in line.split(":")[1].split()]).reshape(4, 4).T
    raise SystemExit(f"{log}: no {what}")
frames = []
for line in lines("hand"):
    if line.startswith("Key frame ") and " head " in line:
        words = line.split()
        frames.append(dict(time=int(words[3]), head=np.array([float(v) for v in words[8:11]]),
                           project=np.array([float(v) for v in words[12:28]]).reshape(4, 4).T))
assert [f["time"] for f in frames] == sorted({f["time"] for f in frames}) and frames[0]["time"] == 0, frames
# The views: key frame 3 copied key frame 2's (the head stood at H0 then); 1 and 2 differ as
# the head's places do (the tracking space turned into the world).
world = matrix("placed", "Tracking to world")
assert np.allclose(frames[2]["head"], frames[1]["head"], atol=1e-4), frames
moved = world[:3, :3] @ (heads[1] - heads[0])
assert np.allclose(frames[1]["head"] - frames[0]["head"], moved, atol=2e-3), (frames, moved)
# The data: where it started at key frame 1, where the last grab left it at key frame 3, and
# between the two grabs at key frame 2.
start = matrix("placed", "Project model matrix at the end")
end = matrix("hand", "Project model matrix at the end")
at = [matrix("at%d" % k, "Project model matrix at the end") for k in (1, 2, 3)]
close = lambda a, b: np.abs(a - b).max() < 1e-3 * max(1.0, np.abs(b).max())
assert not close(start, end), "the grabs did not move the data"
assert close(at[0], start), (at[0], start)
assert close(at[2], end), (at[2], end)
assert not close(at[1], start) and not close(at[1], end), at[1]
for frame, shown in zip(frames, at):
    assert close(frame["project"], shown), (frame, shown)
PY
"$app" view "$project" --menu help --controllers "$work/hand.txt.film" >"$work/film.log" 2>&1 || fail "film run: $(tail -5 "$work/film.log")"

# The video: in the videos folder's folder of the project, 1920 x 1080 (the mono mode's 16:9
# of the 1080 resolution).
mp4=$(find "$QVISTOR_HOME" -name '*.mp4' | head -1)
[ -n "$mp4" ] || fail "no video: $(grep -i 'video\|capture' "$work/film.log" | tail -5)"
[ "$(basename "$(dirname "$mp4")")" = "$(basename "$project")" ] || fail "the video $mp4 is not in the project's folder"
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$mp4") || fail "ffprobe cannot read $mp4"
[ "$size" = "1920,1080" ] || fail "video size $size"
echo ok
