#!/usr/bin/env bash
# Starts the built program in a real X window (Xvfb), adds an SWF file through
# the "Add SWF File(s)" dialog, presses "Start Extracting" and checks that the
# images arrive on disk, driving the window with xdotool as a person would.
# usage: window-smoke.sh PROGRAM_FOLDER SWF_FILE   (run under xvfb-run)
set -euo pipefail
program_dir=$1
source_swf=$2
if [ ! -f "$source_swf" ]; then
    echo "skipped: $source_swf is missing (the shared test material; set PICTAVON_SHARED_DIR)"
    exit 77
fi
work=$(mktemp -d)
trap 'kill "${app:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
mkdir -p "$HOME/Desktop" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$work/in"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$source_swf" "$work/in/clip.swf"
# Images beside the source file.
printf '[Pictavon]\nOption1=False\nOption2=True\n' >"$XDG_CONFIG_HOME/Brenmoor.conf"

# The file dialog opens in the working folder, so only the name is typed.
(cd "$work/in" && exec "$program_dir/pictavon") &
app=$!
window=$(xdotool search --sync --onlyvisible --name '^Pictavon$' | head -n 1)
click() { # x y, relative to the main window
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

click 136 230 # "Add SWF File(s)"
dialog=$(xdotool search --sync --onlyvisible --name '^Add File' | head -n 1)
xdotool windowfocus --sync "$dialog"
sleep 1
xdotool type --delay 40 "clip.swf"
sleep 0.5
xdotool key Return
for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Add File' >/dev/null 2>&1 || break
    sleep 0.1
done
sleep 0.5

# "Start Extracting"; pressed again if nothing started (a press during a run
# only asks whether to stop; left unanswered, the run goes on).
count=0
for attempt in 1 2 3; do
    click 268 424
    for _ in $(seq 50); do
        count=$(find "$work/in" -name 'clip_*' | wc -l)
        [ "$count" -ge 18 ] && break 2
        sleep 0.2
    done
    [ "$count" -gt 0 ] && break
done
for _ in $(seq 100); do
    count=$(find "$work/in" -name 'clip_*' | wc -l)
    [ "$count" -ge 18 ] && break
    sleep 0.2
done
find "$work/in" -name 'clip_*' | sort
[ "$count" -eq 18 ] || { echo "expected 18 images, found $count"; exit 1; }

# The closing message ("Done.") shows as a second window under the same title.
for _ in $(seq 50); do
    windows=$(xdotool search --onlyvisible --name '^Pictavon$' | wc -l)
    [ "$windows" -ge 2 ] && break
    sleep 0.1
done
[ "$windows" -ge 2 ] || { echo "no closing message"; exit 1; }
echo "window smoke test: 18 images written, closing message shown"
