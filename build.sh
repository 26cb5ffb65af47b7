#!/usr/bin/env bash
# One entry point for people and CI.
# Each command installs only the Debian packages it needs (scripts/install-deps.sh).
#   bash build.sh run     install what is missing, build, start Pictavon
#   bash build.sh test    install what is missing, build, run every test
#   bash build.sh build   install what is missing, build only
#   bash build.sh package install what is missing, build a Release in build-package/
#                         and make the Debian package there (pictavon_VERSION_ARCH.deb)
# Environment: BUILD_DIR (default: build), BUILD_TYPE (default: RelWithDebInfo),
#              CMAKE_ARGS (extra configure arguments).
set -euo pipefail
cd "$(dirname "$0")"

what=${1:-build}
build_dir=${BUILD_DIR:-build}
build_type=${BUILD_TYPE:-RelWithDebInfo}
jobs=$(nproc 2>/dev/null || echo 2)

case "$what" in
build | run | test | package) ;;
*)
    echo "usage: bash build.sh [build|run|test|package]" >&2
    exit 2
    ;;
esac

bash scripts/install-deps.sh "$what"

if [ "$what" = package ]; then
    package_dir=${BUILD_DIR:-build-package}
    # Debian wants every library shared, so the package's swfextract is linked
    # dynamically (it starts a little slower than the static one of a build).
    # shellcheck disable=SC2086
    cmake -S . -B "$package_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTAVON_STATIC_TOOL=OFF \
        -DPICTAVON_TESTS=OFF -DPICTAVON_BENCH=OFF ${CMAKE_ARGS:-} >/dev/null
    cmake --build "$package_dir" -j "$jobs"
    (cd "$package_dir" && cpack -G DEB)
    ls "$package_dir"/pictavon_*.deb
    exit 0
fi

# shellcheck disable=SC2086
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j "$jobs"

case "$what" in
build) ;;
run)
    program="$build_dir/pictavon/pictavon"
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display: starting Pictavon under xvfb-run."
        exec xvfb-run -a "$program"
    fi
    exec "$program"
    ;;
test)
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
    ;;
esac
