#!/usr/bin/env bash
# qvistor-chost drives the C exports as a C host: the self test passes and reports what the
# host saw (each callback operation once, the null-argument messages, every lifetime row).
# With a working folder (holding the engine's data.kz), it also starts the engine and makes,
# uses and deletes on the frame thread what needs it.
# Usage: chost_test.sh QVISTOR-CHOST [ARCHIVE_FOLDER]
set -euo pipefail
chost="$(realpath "$1")"
if [ $# -ge 2 ]; then
  cd "$2"
  out="$("$chost" selftest --engine 2>&1)"
  echo "$out" | grep -v "^[IW]:"
  for row in "AvatarManager(core) on the frame thread" "RoomManager() initialised with the Core" \
             "ROIManager(windowed core, false)" "PDBManager(windowed core)"; do
    grep -qxF "construct, use, delete: $row: ok" <<<"$out"
  done
  grep -qx 'engine-owned deletes refused: 33 of 33' <<<"$out"
  grep -qx 'selftest: all checks passed' <<<"$out"
  if grep -q FAILED <<<"$out"; then exit 1; fi
  "$chost" selftest --bogus >/dev/null 2>&1 && exit 1
  exit 0
fi
out="$("$chost" selftest)"
echo "$out"
grep -qx 'callback: void 1, text 1 "opened", int 1 (-7), float 1 (2.5)' <<<"$out"
grep -qx 'null argument: IntList_size(null): Attempt to dereference null std::vector< int >' <<<"$out"
grep -qx 'null argument: s_audioEncryptionKey_set(null): null string' <<<"$out"
grep -qx 'construct, use, delete: TIFFReader() deleted as IReader: ok' <<<"$out"
grep -qx 'null argument: new_VoxelProject(null, false): Attempt to dereference null Core' <<<"$out"
grep -qx 'construct, use, delete: VoxelProject(core, true) deleted as BaseProject: ok' <<<"$out"
grep -qx 'construct, use, delete: CombinedVolumeReader(core) deleted as IReader: ok' <<<"$out"
grep -qx 'Core deleted before its projects: ok' <<<"$out"
grep -qx 'construct, use, delete: RoomManager(): ok' <<<"$out"
grep -qx 'construct, use, delete: ROIManager(core, true): ok' <<<"$out"
grep -qx 'null argument: new_AudioScene(null): Attempt to dereference null Core' <<<"$out"
grep -q "^refused delete: IStateProcessorUser: .*is the engine's (a getter handed it out)" <<<"$out"
grep -q '^refused after its Core: KeyFrameManager_SetTime: .*was made over a Core that has been deleted' <<<"$out"
grep -q '^refused: new_AvatarManager(core) off the frame thread: ' <<<"$out"
grep -qx 'selftest: all checks passed' <<<"$out"
if grep -q FAILED <<<"$out"; then exit 1; fi
# A command it does not know is refused with the usage and a non-zero status.
if "$chost" render 2>/dev/null; then echo "an unknown command succeeded" >&2; exit 1; fi
usage="$("$chost" 2>&1 || true)"
grep -q "usage: qvistor-chost selftest" <<<"$usage"
