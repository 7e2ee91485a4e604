# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by run.sh and test.sh: installs what the build needs, then builds.
# Source it; it sets ROOT, BUILD and JOBS (the builds' and the tests' jobs at
# once: one a processor unless set, JOBS=8 on a shared machine).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
JOBS="${JOBS:-$(nproc)}"
export JOBS

# What the program needs to build and run (run.sh), and what the tests need
# besides (test.sh): the install and package tests use dpkg-dev, file,
# appstream, desktop-file-utils and groff-base, the package's own checks
# debhelper (dpkg-buildpackage of debian/), lintian, mandoc, git,
# shared-mime-info and Qt's translations, the desktop tests openbox,
# x11-utils and xdotool, the mail signature test mutt, neomutt and tmux, the
# fortune file tests and the pick's benchmark fortune-mod (strfile and fortune
# judge what the program reads and writes); locales gives localedef, with
# which the pick's test makes a Latin-1 locale of its own; the window layout
# test the Adwaita style (adwaita-qt6); autopkgtest runs the package's own
# tests (debian/tests/) by hand; clang (and its libclang-rt) builds the fuzz
# targets and the clang build, clang-tidy checks src/ by the root .clang-tidy
# (scripts/clang_tidy.sh); libfuse3-dev and fuse3 the crash-point replay's
# logging disk (a FUSE file system of its own under a loop device), e2fsprogs
# the ext4 on it (mkfs.ext4, e2fsck).
PROGRAM_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
                  qt6-svg-dev libqt6svg6 libgl-dev libicu-dev libacl1-dev libattr1-dev)
PACKAGES=("${PROGRAM_PACKAGES[@]}" libgtest-dev googletest acl attr
          xvfb xauth locales clang libclang-rt-14-dev clang-format clang-tidy strace
          dpkg-dev file appstream desktop-file-utils groff-base
          debhelper lintian mandoc git shared-mime-info qt6-translations-l10n autopkgtest
          openbox x11-utils xdotool
          mutt neomutt tmux fortune-mod adwaita-qt6 dosfstools libfuse3-dev fuse3 e2fsprogs
          bindfs)

# install_packages [PACKAGE...]: those named, or all of PACKAGES.
install_packages() {
    local wanted=("$@")
    [ ${#wanted[@]} -eq 0 ] && wanted=("${PACKAGES[@]}")
    local missing=()
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "Missing packages. Run:"
        echo "  sudo apt-get install -y ${missing[*]}"
        exit 1
    fi
}

# build [FOLDER [CMAKE OPTIONS...]]: configures (every time, so the options
# given apply also to a folder made before; they stay in its cache for later
# builds), then builds everything, or only BUILD_TARGET when it is set. The
# compiler is CMake's choice (CXX=clang++ picks one) when the folder is made.
build() {
    local dir="${1:-$BUILD}"
    shift || true
    local first=()
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        command -v ninja >/dev/null && first=(-G Ninja)
        first+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    fi
    cmake -S "$ROOT" -B "$dir" "${first[@]}" "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
}

# Lays a starter settings file, the sample tagline file and an empty backup
# file beside the executable, each only when missing.
lay_starter_files() {
    local dir="$BUILD/src"
    [ -f "$dir/sample.tag" ] || cp "$ROOT/resources/sample/sample.tag" "$dir/sample.tag"
    [ -f "$dir/sample.bak" ] || : > "$dir/sample.bak"
    if [ ! -f "$dir/QUIPMILL.INI" ]; then
        printf '[Defaults]\r\nTagFile=%s\r\nDumpFile=%s\r\n\r\n[Backup]\r\nBackupFile=%s\r\n\r\n[Preferences]\r\nEditor=\r\nSplit=True\r\nPellixMarkers=True\r\nSplitLines=100\r\n' \
            "$dir/sample.tag" "$dir/export.txt" "$dir/sample.bak" > "$dir/QUIPMILL.INI"
    fi
}
