# Runs gloamwick-capture --hashes at one machine speed and compares its output byte for
# byte with a committed golden file.
#   -DCAPTURE=tool -DSPEED=tick|N -DGOLDEN=file -DOUT=file
execute_process(COMMAND ${CAPTURE} --hashes ${OUT} --speed ${SPEED} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CAPTURE} --speed ${SPEED} failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${GOLDEN} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "frame hashes at speed ${SPEED} differ from ${GOLDEN}; demo_run_tests names the first frame that differs")
endif()
message(STATUS "frame hashes at speed ${SPEED}: identical to ${GOLDEN}")
