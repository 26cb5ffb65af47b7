#!/usr/bin/env bash
# The thumbnailer as a file manager runs it: the command of the installed
# thumbnailer entry, inside a bwrap sandbox that sees a read-only system, the
# one input file and a writable output folder, without network, once with
# /proc and once without. Exit 77 (skipped) when bwrap cannot run here.
#   thumbnailer-sandbox.sh PROGRAM_DIR THUMBNAILER_ENTRY INPUT.swf SIZE WIDTH HEIGHT
set -euo pipefail
program_dir=$(realpath "$1")
entry=$2
input=$(realpath "$3")
box=$4
want="$5x$6"

if ! command -v bwrap >/dev/null || ! bwrap --ro-bind / / true 2>/dev/null; then
    echo "bwrap cannot run here: skipped"
    exit 77
fi

# The command the entry gives, with the file manager's size, input and output.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -n "$exec_line" ] || { echo "no Exec= in $entry"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Width and height from a PNG file's header.
png_size() {
    local bytes
    bytes=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' ')
    set -- $bytes
    echo "$(($1 << 24 | $2 << 16 | $3 << 8 | $4))x$(($5 << 24 | $6 << 16 | $7 << 8 | $8))"
}

status=0
for proc in with-proc without-proc; do
    out="$scratch/$proc"
    mkdir "$out"
    proc_args=()
    [ "$proc" = with-proc ] && proc_args=(--proc /proc)
    # %s %i %o as the file manager fills them in; no shell in between.
    read -r -a command <<<"$exec_line"
    for i in "${!command[@]}"; do
        case "${command[$i]}" in
        %s) command[$i]=$box ;;
        %i) command[$i]=/tmp/gnome-desktop-file-to-thumbnail.swf ;;
        %o) command[$i]=/tmp/out/thumbnail.png ;;
        esac
    done
    args=(--ro-bind /usr /usr)
    for link in bin lib lib64 sbin; do
        if [ -L "/$link" ]; then
            args+=(--symlink "$(readlink "/$link")" "/$link")
        elif [ -d "/$link" ]; then
            args+=(--ro-bind "/$link" "/$link")
        fi
    done
    # /tmp first: a program folder below /tmp (a build there) is bound over it.
    args+=(--ro-bind-try /etc/ld.so.cache /etc/ld.so.cache
        "${proc_args[@]}" --dev /dev --tmpfs /tmp
        --ro-bind "$program_dir" "$program_dir"
        --ro-bind "$input" /tmp/gnome-desktop-file-to-thumbnail.swf
        --bind "$out" /tmp/out
        --unshare-all --die-with-parent --chdir /
        --clearenv --setenv PATH "$program_dir:/usr/bin:/bin")
    if ! bwrap "${args[@]}" "${command[@]}"; then
        echo "$proc: the thumbnailer failed"
        status=1
        continue
    fi
    got=$(ls -A "$out")
    if [ "$got" != thumbnail.png ]; then
        echo "$proc: the output folder holds: $got"
        status=1
        continue
    fi
    got_size=$(png_size "$out/thumbnail.png")
    if [ "$got_size" != "$want" ]; then
        echo "$proc: a thumbnail of $got_size, not $want"
        status=1
        continue
    fi
    echo "$proc: $got_size thumbnail"
done
exit $status
