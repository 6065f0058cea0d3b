# Cross-compiles the demo to MS-DOS executables for a 386 with Debian's clang (or GCC 12
# and its 32-bit libgcc): freestanding C++20, linked by ld.lld with our own linker script
# (src/dos/gloamwck.ld) and written out by objcopy (scripts/build-dos uses it):
#     cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/i386-dos.cmake [-DGLOAMWICK_DOS_CXX=g++]
# The flags are the toolchain's alone, whatever the build type: no coprocessor, SSE or MMX
# instruction, no exceptions, run-time types or thread-safe statics, nothing from a library
# but the compiler's builtins. Each function and object in a section of its own, so that
# the linker leaves out what the program never reaches.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(GLOAMWICK_DOS ON CACHE BOOL "Build the MS-DOS executables" FORCE)

set(GLOAMWICK_DOS_CXX clang++ CACHE STRING "The compiler of the MS-DOS build: clang++ or g++")
find_program(GLOAMWICK_DOS_COMPILER NAMES ${GLOAMWICK_DOS_CXX} REQUIRED NO_CACHE)
set(CMAKE_CXX_COMPILER ${GLOAMWICK_DOS_COMPILER})
set(CMAKE_ASM_COMPILER ${GLOAMWICK_DOS_COMPILER})

set(dos_flags "-m32 -march=i386 -O2 -ffreestanding -fno-exceptions -fno-rtti \
-fno-threadsafe-statics -nostdlib -fno-pic -fno-stack-protector \
-fno-asynchronous-unwind-tables -mno-sse -mno-mmx -fno-builtin -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${dos_flags}")
set(CMAKE_ASM_FLAGS_INIT "${dos_flags}")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE NEVER)
