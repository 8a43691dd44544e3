#!/usr/bin/env bash
# Runs a command on a virtual display of its own. Xvfb takes the first free display itself
# (-displayfd), so a run never races another for a number or reaches a server still going
# down; -noreset keeps it as it is when the last client leaves, for the next to connect.
set -uo pipefail
dir=$(mktemp -d -t vantel-display.XXXXXX) || exit 1
mkfifo "$dir/number"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$dir/number" 2>"$dir/log" &
server=$!
finish() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap finish EXIT
if ! read -r -t 60 number <"$dir/number" || [ -z "$number" ]; then
    echo "on_display.sh: the virtual display did not start: $(cat "$dir/log")" >&2
    exit 1
fi
DISPLAY=":$number" "$@"
