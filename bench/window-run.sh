#!/bin/bash
# Times "Start Extracting" in the real window, where the user waits: from the
# click to the closing message. Needs a running X server with a window manager
# (Xvfb and openbox, say) in DISPLAY, and xdotool.
#
#   DISPLAY=:77 bench/window-run.sh PROGRAM_FOLDER INPUT OUT [ROUNDS]
#
# INPUT is a file, or a folder whose *.swf files (at any depth, sorted) are
# given on the command line. Every round starts the program afresh with a
# scratch home and settings that send the images to OUT (emptied first), then
# prints the seconds and the number of files written. SHOT=FILE keeps a
# screenshot of the closing message of the last round (ImageMagick's import).
set -eu
program=$1 input=$2 out=$3 rounds=${4:-1}
if [ -d "$input" ]; then
    mapfile -t files < <(find "$input" -name '*.swf' | sort)
else
    files=("$input")
fi
windows() { xdotool search --onlyvisible --name 'Pictavon' 2>/dev/null | wc -l; }

for ((round = 1; round <= rounds; round++)); do
    scratch=$(mktemp -d)
    mkdir -p "$scratch/home" "$scratch/config" "$scratch/run"
    chmod 700 "$scratch/run"
    rm -rf "$out" && mkdir -p "$out"
    printf '[Pictavon]\nOption1=True\nOption2=False\nText1=%s\nSnapshot=-\n' "$out" \
        >"$scratch/config/Brenmoor.conf"
    HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/run \
        "$program/pictavon" "${files[@]}" >/dev/null 2>&1 &
    pid=$!
    window=
    for _ in $(seq 400); do
        window=$(xdotool search --onlyvisible --name '^Pictavon$' 2>/dev/null | head -1) || true
        [ -n "$window" ] && break
        sleep 0.05
    done
    sleep 1.5 # the list filled, the window settled
    before=$(windows)
    # "Start Extracting": mid-width, at 426 of the window's 481 rows.
    xdotool mousemove --window "$window" 268 426
    start=$(date +%s.%N)
    xdotool click 1
    until [ "$(windows)" -gt "$before" ]; do sleep 0.005; done
    end=$(date +%s.%N)
    [ -n "${SHOT:-}" ] && [ "$round" = "$rounds" ] && import -window root "$SHOT"
    awk -v s="$start" -v e="$end" -v n="$(find "$out" -type f | wc -l)" \
        'BEGIN { printf "%.3f s, %d files\n", e - s, n }'
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -rf "$scratch"
done
