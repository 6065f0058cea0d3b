# Every asset builder in tools/ is run the same way:
#     TOOL --source data/src --out DIR
# and writes its files, under their names in data/, into DIR.
#
# gloamwick_data_tool(TARGET FILES...) registers such a builder:
#   - a test, data_rebuild_TARGET, that rebuilds the files into a temporary folder and
#     compares them byte for byte with the committed ones in data/;
#   - a target, regenerate_TARGET (and the umbrella regenerate-data), that rewrites data/.
if(NOT TARGET regenerate-data)
  add_custom_target(regenerate-data)
endif()

function(gloamwick_data_tool tool)
  set(files ${ARGN})
  string(REPLACE ";" "," file_list "${files}")
  add_test(NAME data_rebuild_${tool}
    COMMAND ${CMAKE_COMMAND}
      -DTOOL=$<TARGET_FILE:${tool}>
      -DSOURCE=${GLOAMWICK_DATA_SOURCE_DIR}
      -DDATA=${GLOAMWICK_DATA_DIR}
      -DOUT=${CMAKE_BINARY_DIR}/data_rebuild/${tool}
      -DFILES=${file_list}
      -P ${CMAKE_SOURCE_DIR}/cmake/compare_rebuild.cmake)
  set_tests_properties(data_rebuild_${tool} PROPERTIES LABELS data)
  add_custom_target(regenerate_${tool}
    COMMAND $<TARGET_FILE:${tool}> --source ${GLOAMWICK_DATA_SOURCE_DIR} --out ${GLOAMWICK_DATA_DIR}
    DEPENDS ${tool}
    COMMENT "Rebuilding ${files} in data/")
  add_dependencies(regenerate-data regenerate_${tool})
endfunction()
