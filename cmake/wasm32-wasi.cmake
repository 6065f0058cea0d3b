# Cross-compiles the demo's core to WebAssembly for the browser page, with Debian's
# clang-19, lld-19, wasi-libc and the wasm32 libc++ (scripts/build-web uses it):
#     cmake -S . -B build-web/wasm -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake \
#           -DGLOAMWICK_EMBED_DATA=/path/to/host/embed_data
# The module is a reactor (no main; the page calls _initialize first), built with SIMD
# (the renderer's lanes) and bulk memory (memcpy and memset as memory.copy and memory.fill,
# not the C library's loops; the page checks for both before it loads the core), without
# C++ exceptions (the library has none) and without threads.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(GLOAMWICK_WEB ON CACHE BOOL "Build the browser page's WebAssembly core" FORCE)

find_program(GLOAMWICK_WASM_CXX NAMES clang++-19 REQUIRED)
set(CMAKE_CXX_COMPILER ${GLOAMWICK_WASM_CXX})
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# GoogleTest's own project enables C as well (the renderer's tests, GLOAMWICK_WEB_TESTS).
find_program(GLOAMWICK_WASM_CC NAMES clang-19 REQUIRED)
set(CMAKE_C_COMPILER ${GLOAMWICK_WASM_CC})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)

# Debian puts the WebAssembly headers and libraries beside the host's: a sysroot of links
# to them alone keeps the host's /usr/include out of the build.
set(wasi_sysroot ${CMAKE_BINARY_DIR}/wasi-sysroot)
file(MAKE_DIRECTORY ${wasi_sysroot}/include ${wasi_sysroot}/lib)
file(CREATE_LINK /usr/include/wasm32-wasi ${wasi_sysroot}/include/wasm32-wasi SYMBOLIC)
file(CREATE_LINK /usr/lib/wasm32-wasi ${wasi_sysroot}/lib/wasm32-wasi SYMBOLIC)
set(CMAKE_SYSROOT ${wasi_sysroot})

set(CMAKE_CXX_FLAGS_INIT "-msimd128 -mbulk-memory -fno-exceptions")
set(CMAKE_C_FLAGS_INIT "-msimd128 -mbulk-memory")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mexec-model=reactor -Wl,-z,stack-size=1048576 -Wl,--strip-all")
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
