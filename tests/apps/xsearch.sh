# Sourced by the window tests: xsearch ARGS... prints the ids `xdotool search ARGS...` finds.
# xdotool ends on an X error when a window it is walking past closes (engines of other tests
# come and go on the same display) and prints nothing or part of what it found: such a search
# is made again.
xsearch() {
    local out errors
    errors=$(mktemp)
    for _ in $(seq 50); do
        out=$(xdotool search "$@" 2>"$errors")
        grep -q "X Error" "$errors" || break
    done
    rm -f "$errors"
    [ -z "$out" ] || printf '%s\n' "$out"
}
