#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when missing.
set -euo pipefail
need=(cmake g++ make pkg-config python3 libicu-dev libncurses-dev libgtest-dev libbenchmark-dev tmux procps strace nano
      util-linux clang libclang-rt-14-dev libacl1-dev libattr1-dev acl attr
      libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libx11-dev fonts-dejavu-core xvfb xdotool imagemagick xclip)
# A Wayland compositor for the window display's tests (headless), and what
# the tests' seat module for it is built with.
need+=(weston libweston-10-dev libwayland-dev)
# Stacks of a program a test waited for in vain.
need+=(gdb)
# The manual pages' checks and the Debian package.
need+=(groff-base mandoc dpkg-dev file)
# icupkg, for the program's small ICU data package (libicu-dev brings it too).
need+=(icu-devtools)
# valgrind, for the test that the list of hot code still covers what the sessions run.
need+=(valgrind)
# The web build (the compiler to WebAssembly; its JavaScript optimizer reads
# acorn) and its test in a headless browser.
need+=(emscripten node-acorn chromium)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
