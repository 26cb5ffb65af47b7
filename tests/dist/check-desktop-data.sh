#!/usr/bin/env bash
# Validates what a desktop reads from the install: the menu entry, the AppStream
# data and the manual pages. A check whose tool is not installed is left out; when
# none could run, the test counts as skipped (status 77).
# usage: check-desktop-data.sh DESKTOP_FILE METAINFO_FILE MANPAGE...
set -uo pipefail
desktop=$1
metainfo=$2
shift 2
ran=0
failed=0

if command -v desktop-file-validate >/dev/null; then
    ran=$((ran + 1))
    out=$(desktop-file-validate "$desktop" 2>&1)
    # desktop-file-validate exits 0 on hints; any output is a finding.
    if [ -n "$out" ]; then
        echo "$out"
        failed=1
    fi
fi
if command -v appstreamcli >/dev/null; then
    ran=$((ran + 1))
    appstreamcli validate --no-net --pedantic "$metainfo" || failed=1
fi
if command -v man >/dev/null; then
    ran=$((ran + 1))
    for page in "$@"; do
        # Any complaint of the formatter is a fault in the page.
        out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
        if [ -n "$out" ]; then
            echo "$page: $out"
            failed=1
        fi
    done
fi

if [ "$ran" -eq 0 ]; then
    echo "skipped: none of desktop-file-validate, appstreamcli and man is installed"
    exit 77
fi
[ "$failed" -eq 0 ] && echo "desktop entry, AppStream data and manual pages are valid"
exit "$failed"
