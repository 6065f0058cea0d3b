# Builds the 3D renderer and its tests for a 386 under Linux (g++-multilib), so that the
# renderer's i386 paths, which the MS-DOS build draws by, run natively against the plain
# rules (scripts/test-i386 uses it):
#     cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake \
#           -DGLOAMWICK_EMBED_DATA=/path/to/host/embed_data
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(GLOAMWICK_I386 ON CACHE BOOL "Build the 3D renderer's tests for a 386 (g++ -m32)" FORCE)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_CXX_FLAGS_INIT "-m32 -march=i386 -mno-sse -mno-mmx")
# The emulated PC's 64-bit atomics are library calls on a 386.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_CXX_STANDARD_LIBRARIES "-latomic")
# GoogleTest's own project enables C as well.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_C_FLAGS_INIT "-m32 -march=i386 -mno-sse -mno-mmx")
