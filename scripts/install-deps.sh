#!/usr/bin/env bash
# Installs every package the build and the tests need. Safe to run again: only missing packages are fetched.
set -euo pipefail

packages=(
  cmake ninja-build g++ make libgtest-dev libgmock-dev   # build and unit tests
  clang libclang-rt-14-dev lld                           # the sanitizer pass and the fuzz targets
  fdisk dosfstools mtools util-linux                     # fixtures and independent readers
  parted                                                 # tables as another partitioning tool writes them
  tmux                                                   # driving the text program through a terminal
  libfltk1.3-dev libx11-dev fonts-dejavu-core            # the window kit's FLTK display
  xvfb xauth xdotool x11-utils libpng-dev                # graphical tests: a virtual X server, real input, xprop, screenshots
  qemu-system-x86 busybox-static cpio xz-utils binutils  # the Linux kernel as HPFS oracle (tests/kernel_oracle)
  python3                                                # the layering check (and binutils' nm, ar, c++filt)
  coreutils
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(fatresize time)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
