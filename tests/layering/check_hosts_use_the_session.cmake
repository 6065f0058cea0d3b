# The hosts reach the emulated PC only through host::Session and what it hands out
# (keys(), the key wait, the card's listener, time, the CPU lock, the exit status):
# no source of host/capture, host/desktop or host/web calls Session::machine(), which
# is there for tests that look inside.
# Usage: cmake -DSOURCE_DIR=<src> -P check_hosts_use_the_session.cmake
file(GLOB_RECURSE sources
  ${SOURCE_DIR}/host/capture/*.cpp ${SOURCE_DIR}/host/capture/*.h
  ${SOURCE_DIR}/host/desktop/*.cpp ${SOURCE_DIR}/host/desktop/*.h
  ${SOURCE_DIR}/host/web/*.cpp ${SOURCE_DIR}/host/web/*.h)
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no host sources under ${SOURCE_DIR}")
endif()
set(found "")
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "[.>]machine\\(\\)")
  foreach(line ${lines})
    file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${name}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "hosts reaching past the session into the machine:${found}")
endif()
