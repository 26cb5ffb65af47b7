#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Pictavon need.
# Idempotent: asks dpkg first and calls apt only for what is missing.
set -euo pipefail

packages=(
    # toolchain
    g++ cmake ninja-build pkg-config
    # the program
    qt6-base-dev qt6-base-dev-tools libgl-dev
    # the SWF tool
    zlib1g-dev libdeflate-dev libisal-dev liblzma-dev libpng-dev libjpeg62-turbo-dev libgif-dev
    # the small front of the SWF tool, on musl (it starts much faster than on glibc)
    musl-tools
    # the Debian package (dependencies found by dpkg-shlibdeps, which needs file)
    dpkg-dev file
    # tests and benchmarks; checks of the desktop entry and the AppStream data
    desktop-file-utils appstream
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool fonts-dejavu-core
    # a private session bus for the desktop-notification test
    dbus-daemon
    # fuzzing and sanitizers (clang's runtime)
    clang libclang-rt-14-dev
)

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
