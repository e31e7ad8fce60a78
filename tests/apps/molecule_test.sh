#!/usr/bin/env bash
# `qvistor molecule fetch` against a loopback archive and `qvistor molecule load` on local
# files: states and the cache file on success, the notification and a non-zero exit on
# failure, nothing left behind by a failed fetch.
set -uo pipefail
source "$(dirname "$(realpath "$0")")/ownchildren.sh"
app="$(realpath "$1")"
work="$2"
rm -rf "$work"
mkdir -p "$work/archive/download"
work="$(realpath "$work")"
export QVISTOR_HOME="$work/home"
fail() { echo "FAILED: $*"; exit 1; }

/usr/bin/python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def row(serial, name, residue, chain, sequence, element, record="ATOM"):
    return "%-6s%5d %-4s %-3s %c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s  " % (
        record, serial, name, residue, chain, sequence, 1.0, 2.0, 3.0, 1.0, 20.0, element)
atoms = [row(1, " N  ", "ALA", "A", 1, "N"), row(2, " CA ", "ALA", "A", 1, "C"),
         row(3, " O  ", "HOH", "W", 2, "O", "HETATM")]
open(f"{work}/archive/download/PROTEIN.pdb", "w").write("\n".join(atoms) + "\nEND\n")
open(f"{work}/short.pdb", "w").write(atoms[0][:79] + "\n")
open(f"{work}/cut.pdb", "w").write(atoms[0][:50] + "\n")
open(f"{work}/ligand.cif", "w").write(
    "data_L\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
    "_atom_site.auth_comp_id\n_atom_site.auth_seq_id\n_atom_site.label_asym_id\n"
    "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n1 FE FE HEM 1 B 0 0 0\n")
PY

# The archive: a loopback server that writes its port once it listens.
/usr/bin/python3 - "$work/archive" "$work/port" <<'PY' &
import functools, http.server, os, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=sys.argv[1]))
open(sys.argv[2] + ".tmp", "w").write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.timeout = 60
server.serve_forever()
PY
server=$!
trap 'qv_stop $server' EXIT
for _ in $(seq 100); do [ -f "$work/port" ] && break; sleep 0.1; done
[ -f "$work/port" ] || fail "the loopback archive did not start"
export QVISTOR_STRUCTURE_ARCHIVE_ADDRESS="http://127.0.0.1:$(cat "$work/port")/download/"
cache="$QVISTOR_HOME/ProgramData/Qvistor"
documents="$QVISTOR_HOME/Documents/Qvistor"

out=$("$app" molecule fetch protein 2>&1) || fail "fetch of an archived id: $out"
grep -q "State: Done" <<<"$out" || fail "no Done state: $out"
grep -q "Cache file: $cache/PROTEIN.bin" <<<"$out" || fail "no cache file line: $out"
[ -s "$cache/PROTEIN.bin" ] || fail "PROTEIN.bin was not written"
[ -s "$documents/PROTEIN.pdb" ] || fail "the download was not kept"

# A 404 from the archive: the notification, and no file left behind.
out=$("$app" molecule fetch 2xyz 2>&1) && fail "a 404 succeeded: $out"
grep -q "Failed to download 2XYZ.pdb Response: 404" <<<"$out" || fail "no 404 notification: $out"
grep -q "State: Failed" <<<"$out" || fail "no Failed state after a 404: $out"
ls "$documents" | grep -q 2XYZ && fail "a failed fetch left a file: $(ls "$documents")"
[ -e "$cache/2XYZ.bin" ] && fail "a failed fetch left a cache file"

# Without the archive: the cache still answers, a refused connection fails.
kill $server; wait $server 2>/dev/null
out=$("$app" molecule fetch Protein 2>&1) || fail "cached fetch: $out"
grep -q "State: Done" <<<"$out" || fail "cached fetch not Done: $out"
out=$("$app" molecule fetch 1ABC 2>&1) && fail "a refused connection succeeded: $out"
grep -q "State: Failed" <<<"$out" || fail "no Failed state after a refused connection: $out"
out=$("$app" molecule fetch ../PROTEIN 2>&1) && fail "an id with a path was fetched: $out"

# Local files: the reader follows the extension, the cache the upper-case stem.
out=$("$app" molecule load "$work/ligand.cif" 2>&1) || fail "load of a .cif: $out"
grep -q "Cache file: $cache/LIGAND.bin" <<<"$out" || fail "no LIGAND.bin: $out"
# A line trimmed of its trailing blanks reads; one cut before its z coordinate does not.
out=$("$app" molecule load "$work/short.pdb" 2>&1) || fail "a 79-character ATOM line was refused: $out"
grep -q "Cache file: $cache/SHORT.bin" <<<"$out" || fail "no SHORT.bin: $out"
out=$("$app" molecule load "$work/cut.pdb" 2>&1) && fail "an ATOM line cut before z loaded: $out"
grep -q "ATOM record has invalid line length on line 1" <<<"$out" || fail "no line-length message: $out"
[ -e "$cache/CUT.bin" ] && fail "a failed load wrote a cache file"
"$app" molecule load 2>/dev/null; [ $? -eq 2 ] || fail "a missing argument is no usage error"

# An engine whose shipped HET dictionary is damaged (a copy of the library beside its own
# resources): a load fails and writes no cache file, since its molecule would lack every
# residue's inner bonds.
read -r soname lib <<<"$(ldd "$app" | awk '$1 ~ /^libqvistor\.so/ {print $1, $3}')"
[ -f "$lib" ] || fail "the engine library was not found: $(ldd "$app")"
lib=$(realpath "$lib")
engine="$work/engine"
mkdir -p "$engine"
ln "$lib" "$engine/$soname" 2>/dev/null || cp "$lib" "$engine/$soname"
cp -rs "$(dirname "$lib")/resources" "$engine/resources"
rm -f "$cache/LIGAND.bin"
for damage in truncate unsorted; do
    rm -f "$engine/resources/het_dictionary_header"
    case $damage in
        truncate) head -c 13 "$(dirname "$lib")/resources/het_dictionary_header" > "$engine/resources/het_dictionary_header" ;;
        unsorted) /usr/bin/python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); open(sys.argv[2], "wb").write(d[12:24] + d[:12] + d[24:])' \
                      "$(dirname "$lib")/resources/het_dictionary_header" "$engine/resources/het_dictionary_header" ;;
    esac
    out=$(LD_LIBRARY_PATH="$engine" "$app" molecule load "$work/ligand.cif" 2>&1) && fail "$damage: a load with a damaged dictionary succeeded: $out"
    grep -q "The HET dictionary cannot be used" <<<"$out" || fail "$damage: no reason: $out"
    [ -e "$cache/LIGAND.bin" ] && fail "$damage: a molecule without its bonds was cached"
done
echo "molecule commands: ok"
