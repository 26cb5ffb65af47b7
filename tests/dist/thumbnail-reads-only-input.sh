#!/usr/bin/env bash
# The thumbnailer runs on every file a person scrolls past: it must open
# nothing but its input and its output folder (where it writes the thumbnail,
# directly or under a temporary name), and start nothing but the programs of
# its own folder. A tool linked dynamically also loads its libraries. Traced with strace; exit 77 (skipped) when strace cannot run.
#   thumbnail-reads-only-input.sh PROGRAM_DIR INPUT.swf
set -euo pipefail
program_dir=$(realpath "$1")
input=$(realpath "$2")

if ! command -v strace >/dev/null || ! strace -qq -o /dev/null true 2>/dev/null; then
    echo "strace cannot run here: skipped"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/out"
strace -f -qq -e trace=%file -o "$scratch/trace" \
    "$program_dir/swfextract" --thumbnail 64 "$input" "$scratch/out/thumb.png"

status=0
while IFS= read -r line; do
    path=$(sed -E 's/^[0-9]+ +[a-z0-9_]+\((AT_FDCWD, )?"([^"]*)".*/\2/' <<<"$line")
    case "$line" in
    *" execve("*)
        [[ "$path" == "$program_dir"/* ]] && continue ;;
    *" open("* | *" openat("* | *" openat2("* | *" creat("*)
        [[ "$path" == "$input" || "$path" == "$scratch/out" || "$path" == "$scratch/out/"* ]] &&
            continue
        [[ "$path" == /etc/ld.so.cache || "$path" =~ ^(/usr)?/lib[^/]*/.*\.so(\.[0-9]+)*$ ]] &&
            continue ;;
    *) continue ;; # looking a name up reads no file
    esac
    echo "not its input or output: $line"
    status=1
done <"$scratch/trace"
[ -f "$scratch/out/thumb.png" ] || { echo "no thumbnail written"; status=1; }
[ "$status" = 0 ] && echo "opened only its input and output folder"
exit $status
