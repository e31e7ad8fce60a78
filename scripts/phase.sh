# Sourced by the build and test scripts. phase NAME COMMAND... runs COMMAND; when
# QVISTOR_PHASES names a file, it appends "NAME WALL USER SYSTEM" (seconds, the CPU times
# counting every process COMMAND started) for scripts/ci-times.py.
phase() {
  local name=$1
  shift
  if [ -z "${QVISTOR_PHASES:-}" ]; then
    "$@"
    return
  fi
  local TIMEFORMAT="$name %R %U %S"
  # The command's own errors still go to the terminal; only the timing line goes to the file.
  { time "$@" 2>&3 3>&-; } 3>&2 2>>"$QVISTOR_PHASES"
}
