# Cross build for 64-bit ARM Linux on a Debian machine of another processor:
# Debian's cross compiler (g++-aarch64-linux-gnu) and the arm64 libraries of
# Debian's multiarch (libpcre2-dev:arm64, libtbb-dev:arm64, ...), which live
# beside the machine's own in /usr/lib/aarch64-linux-gnu. Programs built here
# run under qemu-user (qemu-aarch64), which ctest and the tests use.
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DCELLCYCLE_BENCHMARKS=OFF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config must see the arm64 .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The arm64 loader and libraries are in the machine's own root
# (/lib/ld-linux-aarch64.so.1 from libc6:arm64), so the emulator needs no
# separate system root.
# Cached, so that tools outside CMake (tools/compare-builds.sh) find it too.
find_program(CELLCYCLE_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(CELLCYCLE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CELLCYCLE_QEMU_AARCH64}" CACHE FILEPATH
      "Runs the programs of this build")
endif()
