cmake_minimum_required(VERSION 3.16)

# Fails when the QtTest program PROGRAM has a test function that the list
# PARTS (its ctest entries, see ddu_test in ddu.cmake) does not run, or when
# PARTS names one it lacks.
#   cmake -DPROGRAM=<file> -DPARTS=<f1,f2,...> -DSCRATCH=<folder> -P check_test_parts.cmake
#
# The listing runs with SCRATCH as its temporary folder, which must stay
# empty: QtTest ends a program asked for its functions without destroying
# the test object, so a temporary folder the object made as it was built is
# never removed, one more for every run of the suite.
string(REPLACE "," ";" PARTS "${PARTS}")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${SCRATCH}" ${PROGRAM} -functions
  OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 30)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -functions failed: ${result}")
endif()
file(GLOB left LIST_DIRECTORIES true "${SCRATCH}/*" "${SCRATCH}/.*")
# Qt's own runtime folder (runtime-<user>, made when XDG_RUNTIME_DIR is
# unset) is one a user, reused by every run, not a leftover.
list(FILTER left EXCLUDE REGEX "/runtime-[^/]*$")
if(left)
  message(FATAL_ERROR "${PROGRAM} -functions left ${left} in its temporary folder: "
    "make temporary folders in initTestCase or the test functions, not as the test object is built")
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
