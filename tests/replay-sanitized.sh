#!/usr/bin/env bash
# Replays SWF files through the sanitizer build of swfextract: every file is
# listed, every listed image extracted and a thumbnail made. A sanitizer report or a crash fails;
# the tool's own clear errors (status 1) are fine.
# usage: replay-sanitized.sh TOOL FOLDER...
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

failures=0
files=0
check() { # status, what
    if [ "$1" -ne 0 ] && [ "$1" -ne 1 ]; then
        echo "FAILED (status $1): $2"
        failures=$((failures + 1))
    fi
}

while IFS= read -r -d '' file; do
    files=$((files + 1))
    listing=$("$tool" "$file" 2>"$out/err")
    status=$?
    check "$status" "$tool $file"
    [ "$status" -gt 1 ] && cat "$out/err"
    "$tool" --thumbnail 48 "$file" "$out/thumbnail.png" 2>"$out/err"
    thumbnail_status=$?
    check "$thumbnail_status" "$tool --thumbnail 48 $file"
    [ "$thumbnail_status" -gt 1 ] && cat "$out/err"
    while IFS= read -r line; do
        case "$line" in
        *"JPEGs: ID(s)"* | *"JPEG: ID(s)"*) switch=-j ;;
        *"PNGs: ID(s)"* | *"PNG: ID(s)"*) switch=-p ;;
        *) continue ;;
        esac
        ids=${line#*ID(s)}
        for id in ${ids//,/ }; do
            "$tool" "$switch" "$id" "$file" -o "$out/image" 2>"$out/err"
            status=$?
            check "$status" "$tool $switch $id $file"
            [ "$status" -gt 1 ] && cat "$out/err"
        done
    done <<<"${listing//$'\r'/}"
done < <(find "${folders[@]}" -type f -print0 | sort -z)

echo "$files files replayed, $failures failed"
[ "$files" -gt 0 ] && [ "$failures" -eq 0 ]
