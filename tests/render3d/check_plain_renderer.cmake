cmake_minimum_required(VERSION 3.25)
# Fails when PROGRAM holds any of the renderer's SSE2 routines: a build with
# GLOAMWICK_PLAIN_RENDERER must draw every frame by the plain ones.
#   -DNM=nm -DPROGRAM=file
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR out STREQUAL "")
  message(FATAL_ERROR "nm could not read the symbols of ${PROGRAM}")
endif()
if(NOT out MATCHES "gloamwick::draw_stepped_triangle\\(")
  message(FATAL_ERROR "${PROGRAM} has no draw_stepped_triangle: not the renderer this check knows")
endif()
string(REGEX MATCHALL "gloamwick::(draw_small_triangle|draw_tall_triangle)\\(" found "${out}")
if(found)
  list(REMOVE_DUPLICATES found)
  message(FATAL_ERROR "${PROGRAM} has the SSE2 paths: ${found}")
endif()
message(STATUS "${PROGRAM} draws by the plain renderer alone")
