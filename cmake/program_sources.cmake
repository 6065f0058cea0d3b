# The demo's own code: the sources of its libraries, which a build for another machine than
# the emulated PC compiles with that machine's door. The libraries in the order the MS-DOS
# executable links them, each one's sources by name, which fixes the executable's layout.
set(GLOAMWICK_PROGRAM_LIBRARIES demo clock render3d effects music screen)

function(gloamwick_program_sources out)
  set(all)
  foreach(room ${GLOAMWICK_PROGRAM_LIBRARIES})
    get_target_property(sources gloamwick_${room} SOURCES)
    get_target_property(folder gloamwick_${room} SOURCE_DIR)
    list(TRANSFORM sources PREPEND ${folder}/)
    list(SORT sources)
    list(APPEND all ${sources})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()
