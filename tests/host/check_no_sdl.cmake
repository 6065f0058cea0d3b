# The capture tool runs where there is no display and no SDL: none of the shared libraries
# it loads may be SDL's. Run as: cmake -DPROGRAM=path -P check_no_sdl.cmake
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd could not list the libraries of ${PROGRAM}")
endif()
if(NOT libraries MATCHES "libc\\.so")
  message(FATAL_ERROR "ldd listed no C library for ${PROGRAM}:\n${libraries}")
endif()
string(TOLOWER "${libraries}" lower)
if(lower MATCHES "sdl")
  message(FATAL_ERROR "${PROGRAM} loads SDL:\n${libraries}")
endif()
