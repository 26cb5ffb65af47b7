#!/usr/bin/env bash
# Installs the Debian 12 packages one command of build.sh needs, and nothing else:
#   bash scripts/install-deps.sh [build|run|test|package|fuzz]   (default: build)
# Idempotent: asks dpkg first and calls apt only for what is missing.
set -euo pipefail

what=${1:-build}

# Every command builds first.
build=(
    # toolchain
    g++ cmake ninja-build pkg-config
    # the program
    qt6-base-dev qt6-base-dev-tools libgl-dev
    # the SWF tool
    zlib1g-dev libdeflate-dev libisal-dev liblzma-dev libpng-dev libjpeg62-turbo-dev libgif-dev
    nlohmann-json3-dev nettle-dev
    # the small front of the SWF tool, on musl (it starts much faster than on glibc)
    musl-tools
)
case "$what" in
build) packages=("${build[@]}") ;;
run)
    # a virtual display for a machine without one
    packages=("${build[@]}" xvfb xauth)
    ;;
test)
    packages=(
        "${build[@]}"
        googletest libgtest-dev
        # checks of the desktop entry, the AppStream data and the manual pages
        desktop-file-utils appstream man-db
        # the window smoke test
        xvfb xauth xdotool fonts-dejavu-core
        # a private session bus for the desktop-notification test
        dbus-daemon
        # the thumbnailer as file managers run it: in a bwrap sandbox; what it opens
        bubblewrap strace
    )
    ;;
package)
    # dependencies found by dpkg-shlibdeps, which needs file
    packages=("${build[@]}" dpkg-dev file)
    ;;
fuzz)
    # libFuzzer comes with clang's runtime
    packages=("${build[@]}" clang libclang-rt-14-dev)
    ;;
*)
    echo "usage: bash scripts/install-deps.sh [build|run|test|package|fuzz]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
