# qv_stop [-SIGNAL] PID...: sends SIGNAL (TERM by default) to each PID that is still a child of
# this shell. A test's EXIT trap stops the processes it started, some of which ended long before:
# the kernel hands an ended and reaped process's number to the next new process, and on a busy
# machine that may be another test's program, which a plain `kill` would stop.
qv_stop() {
    local signal=-TERM p stat ppid
    case "${1:-}" in -*) signal=$1; shift ;; esac
    for p in "$@"; do
        [[ "$p" =~ ^[0-9]+$ ]] || continue
        stat=$(cat "/proc/$p/stat" 2>/dev/null) || continue
        # The fields after the command's name, which may hold spaces and parentheses.
        read -r _ ppid _ <<<"${stat##*) }"
        [ "$ppid" = "$$" ] && kill "$signal" "$p" 2>/dev/null
    done
    return 0
}
