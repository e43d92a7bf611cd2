# clang with LLVM's C++ standard library (libc++ and libc++abi) instead of
# GNU's, the pairing of the macOS toolchain. C libraries (PCRE2, libpng) link
# as usual; oneTBB from the system links too, because no exception ever leaves
# a parallel body.
#   cmake -S . -B build-libcxx -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/clang-libcxx.cmake \
#         -DCELLCYCLE_GTEST_SOURCE=/usr/src/googletest -DCELLCYCLE_BENCHMARKS=OFF
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-stdlib=libc++")
