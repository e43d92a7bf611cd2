#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need.
# Run as root on a Debian machine; does nothing when everything is present.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config libpcre2-dev libtbb-dev
          libgtest-dev libgmock-dev libbenchmark-dev gnuplot-nox libpng-dev chromium)
# The plates workflow (workflows/Snakefile) and its test.
packages+=(snakemake)
# The Python module (-DCELLCYCLE_PYTHON=ON) and its tests.
packages+=(python3-dev pybind11-dev python3-pytest python3-numpy python3-pandas)
# The format check (tools/check-format.sh).
packages+=(clang-format)
# Eigen (headers only, the same for every architecture: it serves the ARM64
# build as well) for the DNA model's least-squares fit.
packages+=(libeigen3-dev)
# The manual pages' test renders them with groff; man reads the installed ones.
packages+=(groff-base man-db)
# The libc++ build: LLVM's standard library, and GoogleTest's source to build for it.
packages+=(libc++-dev libc++abi-dev googletest)
# The ARM64 build: the cross compiler, the arm64 libraries (Debian multiarch;
# libpng for the report pages) and qemu-user to run the tests.
packages+=(g++-aarch64-linux-gnu qemu-user libpcre2-dev:arm64 libtbb-dev:arm64
           libgtest-dev:arm64 libgmock-dev:arm64 libpng-dev:arm64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if [ "$(dpkg --print-architecture)" != arm64 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    dpkg --add-architecture arm64
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
