cmake_minimum_required(VERSION 3.25)
# Each folder below may include its own files and what its row names: a folder, or one
# header of a folder; every folder may include the hardware's facts (hardware/), which
# include nothing of ours. Standard headers: the program's folders (all but pc, dos and
# the hosts) and hardware/ only those a freestanding build has, header-only.
set(everyone "hardware/")
set(allowed_hardware "hardware/")
set(allowed_pc       "pc/" "data/")
set(allowed_screen   "screen/" "pc/machine.h")
set(allowed_music    "music/" "pc/machine.h" "data/")
set(allowed_clock    "clock/" "pc/machine.h" "music/")
set(allowed_render3d "render3d/" "screen/" "data/")
set(allowed_effects  "effects/" "pc/machine.h" "screen/" "data/")
set(allowed_demo     "demo/" "clock/" "music/" "render3d/" "effects/" "screen/" "pc/machine.h" "data/")
set(allowed_dos      "dos/" "pc/machine.h" "demo/" "clock/clock.h")
# The hosts: the capture reaches the machine only through the session, and takes the PC's
# types (card output, port trace, the screen's sizes, its clock) but not the PC itself.
# The core also reads the rooms' state for the study views and the DOS font for their text.
set(allowed_host/core    "host/core/" "demo/" "pc/" "music/" "render3d/" "screen/" "data/")
set(allowed_host/capture "host/capture/" "host/core/" "pc/gf1.h" "pc/machine_time.h" "pc/port_bus.h" "pc/vga.h")
set(allowed_host/desktop "host/desktop/" "host/core/" "pc/" "data/")
set(allowed_host/web     "host/web/" "host/core/" "pc/")
set(program_folders screen music clock render3d effects demo)
set(freestanding_folders hardware ${program_folders})
# emmintrin.h and wasm_simd128.h are the compiler's own headers of SSE2 and WebAssembly SIMD
# intrinsics, header-only like the rest; the renderer includes them only when the target has
# those lanes.
set(freestanding_headers array cstddef cstdint cstring utility emmintrin.h wasm_simd128.h)

set(faults)
foreach(folder hardware pc ${program_folders} dos host/core host/capture host/desktop host/web)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^#include ")
    file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
    foreach(line ${includes})
      if(line MATCHES "^#include \"([^\"]+)\"")
        set(header ${CMAKE_MATCH_1})
        set(ok FALSE)
        foreach(entry ${allowed_${folder}} ${everyone})
          if(header STREQUAL entry OR (entry MATCHES "/$" AND header MATCHES "^${entry}"))
            set(ok TRUE)
          endif()
        endforeach()
        if(NOT ok)
          list(APPEND faults "${name} includes \"${header}\"")
        endif()
      elseif(line MATCHES "^#include <([^>]+)>" AND folder IN_LIST freestanding_folders)
        if(NOT CMAKE_MATCH_1 IN_LIST freestanding_headers)
          list(APPEND faults "${name} includes <${CMAKE_MATCH_1}>, which a freestanding build lacks")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  string(REPLACE ";" "\n  " listed "${faults}")
  message(FATAL_ERROR "includes outside the layering:\n  ${listed}")
endif()
message(STATUS "every folder includes only what its layer allows")
