#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need.
# Run as root on a Debian machine; does nothing when everything is present.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config libpcre2-dev libtbb-dev
          libgtest-dev libgmock-dev libbenchmark-dev gnuplot-nox libpng-dev chromium)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
