cmake_minimum_required(VERSION 3.16)

# Fails when the QtTest program PROGRAM has a test function that the list
# PARTS (its ctest entries, see ddu_test in ddu.cmake) does not run, or when
# PARTS names one it lacks.
#   cmake -DPROGRAM=<file> -DPARTS=<f1,f2,...> -P check_test_parts.cmake
string(REPLACE "," ";" PARTS "${PARTS}")
execute_process(COMMAND ${PROGRAM} -functions
  OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 30)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -functions failed: ${result}")
endif()
string(REGEX MATCHALL "[A-Za-z_0-9]+\\(\\)" entries "${listing}")
set(functions "")
foreach(entry IN LISTS entries)
  string(REPLACE "()" "" function "${entry}")
  list(APPEND functions ${function})
endforeach()
foreach(function IN LISTS functions)
  if(NOT function IN_LIST PARTS)
    message(FATAL_ERROR "${function} of ${PROGRAM} is in no ctest entry: add it to the PARTS of its ddu_test")
  endif()
endforeach()
foreach(part IN LISTS PARTS)
  if(NOT part IN_LIST functions)
    message(FATAL_ERROR "${PROGRAM} has no test function ${part}")
  endif()
endforeach()
