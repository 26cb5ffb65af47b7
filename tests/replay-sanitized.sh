#!/usr/bin/env bash
# Replays SWF files through the sanitizer build of swfextract: every file is
# listed, every listed image extracted and a thumbnail made. A sanitizer report or a crash fails;
# the tool's own clear errors (status 1) and pictures written with damaged data (status 3)
# are fine. Only the *.swf files below
# the folders are replayed, several at once; with none to replay the check
# fails, as it would prove nothing.
# usage: replay-sanitized.sh TOOL FOLDER...
# Environment: REPLAY_JOBS, files replayed at once (default: one per processor).
set -uo pipefail
tool=$1
shift
folders=()
for folder in "$@"; do
    if [ -d "$folder" ]; then
        folders+=("$folder")
    else
        echo "note: $folder is missing (the shared test material); replaying the rest"
    fi
done
export ASAN_OPTIONS=exitcode=86:detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=exitcode=87:print_stacktrace=1:halt_on_error=1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export tool out

# One file: every call on it; a line "FAILED ..." (and the tool's report) for
# each call that crashed or met a sanitizer, all printed at once at the end.
replay() {
    local file=$1 work report="" listing status line switch ids id
    work=$(mktemp -d "$out/file.XXXXXX")
    check() { # status, what
        if [ "$1" -ne 0 ] && [ "$1" -ne 1 ] && [ "$1" -ne 3 ]; then
            report+="FAILED (status $1): $2"$'\n'"$(cat "$work/err")"$'\n'
        fi
    }
    listing=$("$tool" "$file" 2>"$work/err")
    check $? "$tool $file"
    "$tool" --thumbnail 48 "$file" "$work/thumbnail.png" 2>"$work/err"
    check $? "$tool --thumbnail 48 $file"
    while IFS= read -r line; do
        case "$line" in
        *"JPEGs: ID(s)"* | *"JPEG: ID(s)"*) switch=-j ;;
        *"PNGs: ID(s)"* | *"PNG: ID(s)"*) switch=-p ;;
        *) continue ;;
        esac
        ids=${line#*ID(s)}
        for id in ${ids//,/ }; do
            "$tool" "$switch" "$id" "$file" -o "$work/image" 2>"$work/err"
            status=$?
            check "$status" "$tool $switch $id $file"
        done
    done <<<"${listing//$'\r'/}"
    rm -rf "$work"
    printf '%s' "$report"
}
export -f replay

if [ "${#folders[@]}" -gt 0 ]; then
    find "${folders[@]}" -type f -iname '*.swf' -print0 | sort -z >"$out/files"
else
    : >"$out/files"
fi
files=$(tr -cd '\0' <"$out/files" | wc -c)
if [ "$files" -eq 0 ]; then
    echo "no SWF files to replay in: $*"
    exit 1
fi
jobs=${REPLAY_JOBS:-$(nproc 2>/dev/null || echo 2)}
xargs -0 -n 1 -P "$jobs" bash -c 'replay "$1"' replay <"$out/files" >"$out/report"
cat "$out/report"
failures=$(grep -c '^FAILED' "$out/report")
echo "$files files replayed, $failures failed"
[ "$failures" -eq 0 ]
