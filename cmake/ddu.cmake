# Helpers shared by the source, test and tool folders.

# ddu_library(<name> DIRS <folders under src> [LIBS <libraries>]
#             [ONLY <regex>] [EXCEPT <regex>])
# Builds a static library from every .cpp/.h/.ui in the folders (main.cpp
# excluded); ONLY keeps the files whose path matches, EXCEPT drops them (one
# folder can so be shared by two libraries). A folder with no sources yet
# gives an interface library, so that targets which link it still configure.
function(ddu_library name)
  cmake_parse_arguments(ARG "" "ONLY;EXCEPT" "DIRS;LIBS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp
      ${CMAKE_SOURCE_DIR}/src/${dir}/*.h
      ${CMAKE_SOURCE_DIR}/src/${dir}/*.ui
      ${CMAKE_SOURCE_DIR}/src/${dir}/*.qrc)
    list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
    if(ARG_ONLY)
      list(FILTER found INCLUDE REGEX "${ARG_ONLY}")
    endif()
    if(ARG_EXCEPT)
      list(FILTER found EXCLUDE REGEX "${ARG_EXCEPT}")
    endif()
    list(APPEND sources ${found})
  endforeach()
  set(has_cpp FALSE)
  foreach(f IN LISTS sources)
    if(f MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    target_include_directories(${name} PUBLIC
      ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/include)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
  endif()
endfunction()

# ddu_test(<name> SOURCES <files> [LIBS <libraries>] [TIMEOUT <seconds>]
#          [PARTS <function>...])
# A QtTest executable registered with ctest; every test runs on the offscreen
# platform so widgets work without a display. Every source includes
# tests/support/test_time.h first: the QTRY_* waits and the fixtures' bounds
# against hanging stretch by DDU_TEST_TIME_SCALE.
#
# PARTS splits a long program into one ctest entry per test function,
# <name>.<function>, each its own process in its own root, so ctest runs them
# side by side. They must name every test function of the program: the entry
# <name>.parts fails when the program has a function no part runs.
#
# A test that depends on the edition (its sources include platform/edition.h,
# or it links the screens or the window, whose pages differ by edition) runs
# once an edition (under a sanitizer, in the variant edition alone: see the
# loop below). In a tree of one edition nothing changes. In a tree of
# both, <name> is an object library of the compiled sources (compiled once),
# linked into one program an edition, <folder>/<edition>/<name>, whose ctest
# entries are <edition>/<name>[.<function>]; commands on <name> that follow
# (compile definitions, dependencies, AUTOMOC) apply to both. Every entry is
# labelled with the editions it tests: `ctest -L vq` runs all of the variant
# edition's tests, including those that do not depend on the edition.
function(ddu_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;PARTS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  ddu_test_depends_on_edition(per_edition "${ARG_SOURCES}" "${ARG_LIBS}")
  list(LENGTH DDU_EDITIONS editions)
  if(NOT per_edition OR editions EQUAL 1)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_options(${name} PRIVATE ${DDU_TEST_COMPILE_OPTIONS})
    target_compile_definitions(${name} PRIVATE ${DDU_TEST_COMPILE_DEFINITIONS})
    ddu_add_test_entries("" ${name} ${name} "${DDU_EDITIONS}" ${ARG_TIMEOUT} "${ARG_PARTS}")
    return()
  endif()
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${DDU_TEST_COMPILE_OPTIONS})
  target_compile_definitions(${name} PRIVATE ${DDU_TEST_COMPILE_DEFINITIONS})
  foreach(edition IN LISTS DDU_EDITIONS)
    # The editions differ only in constants (names, version texts, whether
    # the touch controller is served), and every code path of the standard
    # program is one of the variant's too. A sanitizer checks the code, not
    # the values: under one, such a test runs once, in the variant edition,
    # the one with the touch controller's thread. A plain build runs it in
    # both and so checks both editions' values.
    if(DDU_SANITIZERS AND NOT edition STREQUAL "vq")
      continue()
    endif()
    add_executable(${name}.${edition})
    target_link_libraries(${name}.${edition} PRIVATE ${name})
    # Its sources are the object library's, moc'ed there.
    set_target_properties(${name}.${edition} PROPERTIES DDU_EDITION ${edition} OUTPUT_NAME ${name}
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${edition} AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    ddu_add_test_entries("${edition}/" ${name} ${name}.${edition} ${edition} ${ARG_TIMEOUT} "${ARG_PARTS}")
  endforeach()
endfunction()

# The libraries whose code reads the edition beyond what a test can see in
# its own sources: the screens (the DDU display page's version row) and the
# window (the touch controller). A test linking one runs once an edition.
set(DDU_EDITION_DEPENDENT_LIBS ddu_screens ddu_app)

# Sets <out> to TRUE when a test of these sources and libraries depends on
# the edition (see ddu_test).
function(ddu_test_depends_on_edition out sources libs)
  set(${out} FALSE PARENT_SCOPE)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(EXISTS ${path})
      file(STRINGS ${path} reads REGEX "^#include \"platform/edition\\.h\"")
      if(reads)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(seen "")
  set(pending ${libs})
  while(pending)
    list(POP_FRONT pending lib)
    if(lib IN_LIST seen OR lib MATCHES "\\$<" OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    if(lib IN_LIST DDU_EDITION_DEPENDENT_LIBS)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    get_target_property(imported ${lib} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(linked ${lib} INTERFACE_LINK_LIBRARIES)
    if(linked)
      list(APPEND pending ${linked})
    endif()
  endwhile()
endfunction()

# The ctest entries of one test program: <prefix><name>, or one an item of
# <parts> with the check that they cover the program, each labelled with
# <labels>.
function(ddu_add_test_entries prefix name program labels timeout parts)
  if(NOT parts)
    ddu_add_test_entry(${prefix}${name} ${program} ${timeout})
    set_tests_properties(${prefix}${name} PROPERTIES LABELS "${labels}")
    return()
  endif()
  foreach(function IN LISTS parts)
    ddu_add_test_entry(${prefix}${name}.${function} ${program} ${timeout} ${function})
    set_tests_properties(${prefix}${name}.${function} PROPERTIES LABELS "${labels}")
  endforeach()
  string(REPLACE ";" "," parts "${parts}") # one argument
  add_test(NAME ${prefix}${name}.parts
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DPARTS=${parts}
            -DSCRATCH=${CMAKE_BINARY_DIR}/test-roots/${prefix}${name}.parts
            -P ${CMAKE_SOURCE_DIR}/cmake/check_test_parts.cmake)
  set_tests_properties(${prefix}${name}.parts PROPERTIES TIMEOUT 60 LABELS "${labels}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# One ctest entry <entry> running the test program <program> with the
# arguments that follow the timeout.
function(ddu_add_test_entry entry program timeout)
  if(DDU_SANITIZERS MATCHES "thread")
    # Judged by its reports, not only its exit status: see cmake/tsan-test.sh.
    add_test(NAME ${entry} COMMAND ${CMAKE_SOURCE_DIR}/cmake/tsan-test.sh $<TARGET_FILE:${program}> ${ARGN})
  else()
    add_test(NAME ${entry} COMMAND ${program} ${ARGN})
  endif()
  # Under a sanitizer every access is checked and the widget tests run
  # several times slower, and under load every state comes later: the
  # entry's limit stretches with the waits inside (DDU_TEST_TIME_SCALE).
  math(EXPR timeout "${timeout} * ${DDU_TEST_LIMIT_SCALE}")
  # Every test runs relocated into a folder of its own, so a test that forgets
  # to set its own root still never touches the machine's /home/qen, /sys or
  # /dev, and its external commands are only recorded.
  set(test_root ${CMAKE_BINARY_DIR}/test-roots/${entry})
  file(MAKE_DIRECTORY ${test_root})
  set(env "QT_QPA_PLATFORM=offscreen;DDU_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR};DDU_ROOT=${test_root}")
  # The test library's own limit for a test function (5 minutes unless set)
  # must not end a function sooner than the entry's limit, as it did a long
  # table under a sanitizer, but it must come first: its report names the
  # function and, where a debugger is installed, prints the stack of every
  # thread, all of which ctest's kill at its limit would lose. It is set a tenth
  # below the entry's limit, and at least 15 s (stretched as the limit is)
  # below it, the time that report takes on a loaded machine.
  math(EXPR margin "${timeout} / 10")
  math(EXPR least_margin "15 * ${DDU_TEST_LIMIT_SCALE}")
  if(margin LESS least_margin)
    set(margin ${least_margin})
  endif()
  math(EXPR function_timeout "${timeout} - ${margin}")
  list(APPEND env "QTEST_FUNCTION_TIMEOUT=${function_timeout}000")
  list(APPEND env ${DDU_SANITIZER_TEST_ENV})
  if(DDU_SANITIZERS)
    # Set only here, so that in a plain build the caller's value
    # (tools/test-under-load.sh) reaches the test.
    list(APPEND env "DDU_TEST_TIME_SCALE=${DDU_TEST_WAIT_SCALE}")
  endif()
  if(DDU_SANITIZERS MATCHES "thread")
    # The longest access history, so that both stacks of a report are
    # restored and cmake/tsan-test.sh can tell whose accesses they are.
    list(APPEND env "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp:history_size=7")
  endif()
  set_tests_properties(${entry} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${env}")
endfunction()

# The first include of every test source (see ddu_test), and in a sanitizer
# build the slowdown that a promise's bound allows (DDU_SANITIZER_SLOWDOWN,
# tests/support/promise_time.h: 1 when not given; the test support library
# passes it on to whatever links it, so every part of a test program has
# the same).
set(DDU_TEST_COMPILE_OPTIONS -include ${CMAKE_SOURCE_DIR}/tests/support/test_time.h)
set(DDU_TEST_COMPILE_DEFINITIONS "")
if(DDU_SANITIZERS)
  set(DDU_TEST_COMPILE_DEFINITIONS DDU_SANITIZER_SLOWDOWN=${DDU_SANITIZER_SLOWDOWN})
endif()

# How much slower everything runs under a sanitizer (DDU_SANITIZER_SLOWDOWN,
# the top CMakeLists.txt): every test's waits against hanging
# (DDU_TEST_TIME_SCALE, tests/support/test_time.h) and its ctest limit
# stretch by it.
set(DDU_SANITIZER_TIME_SCALE ${DDU_SANITIZER_SLOWDOWN})

# The load the tree's tests are meant to run under (DDU_TEST_LOAD_SCALE,
# tools/build.sh sets it from DDU_TEST_TIME_SCALE, as tools/test-under-load.sh
# runs the tests): the factor by which every state may come later than on a
# quiet machine. A test's waits stretch by DDU_TEST_TIME_SCALE, which a
# sanitizer build sets to both factors at once (DDU_TEST_WAIT_SCALE); the
# entry's ctest limit and the test library's limit for each function stretch
# by both too (DDU_TEST_LIMIT_SCALE, the whole factor rounded up), so a limit
# holds at any load at which the waits inside it hold.
set(DDU_TEST_LOAD_SCALE 1 CACHE STRING "Load the tests run under: their waits' and limits' factor (1 to 100)")
if(NOT DDU_TEST_LOAD_SCALE MATCHES "^[0-9]+(\\.[0-9]+)?$" OR DDU_TEST_LOAD_SCALE LESS 1 OR DDU_TEST_LOAD_SCALE GREATER 100)
  message(FATAL_ERROR "DDU_TEST_LOAD_SCALE is a number from 1 to 100, not '${DDU_TEST_LOAD_SCALE}'")
endif()
# The whole factor in thousandths, CMake's arithmetic being whole numbers.
string(REGEX MATCH "^[0-9]+" load_whole "${DDU_TEST_LOAD_SCALE}")
string(REGEX MATCH "\\.[0-9]+$" load_fraction "${DDU_TEST_LOAD_SCALE}")
string(SUBSTRING "${load_fraction}000" 1 3 load_thousandths)
math(EXPR load_milli "${load_whole} * 1000 + ${load_thousandths}")
math(EXPR wait_milli "${load_milli} * ${DDU_SANITIZER_TIME_SCALE}")
math(EXPR wait_whole "${wait_milli} / 1000")
math(EXPR wait_rest "${wait_milli} % 1000")
if(wait_rest EQUAL 0)
  set(DDU_TEST_WAIT_SCALE ${wait_whole})
  set(DDU_TEST_LIMIT_SCALE ${wait_whole})
else()
  string(LENGTH "00${wait_rest}" rest_length)
  math(EXPR rest_start "${rest_length} - 3")
  string(SUBSTRING "00${wait_rest}" ${rest_start} 3 wait_rest)
  set(DDU_TEST_WAIT_SCALE ${wait_whole}.${wait_rest})
  math(EXPR DDU_TEST_LIMIT_SCALE "${wait_whole} + 1")
endif()
if(wait_milli GREATER 100000)
  message(FATAL_ERROR "DDU_TEST_LOAD_SCALE ${DDU_TEST_LOAD_SCALE} stretches this build's waits past 100 times")
endif()

# What every test (and every program it starts, which inherits it) runs
# with under the address and UB sanitizers: any report ends the program with
# status 86, which fails the test; a test that starts one of our programs
# checks its exit (tests/support/child_exit.h). The code differs from the
# statuses our tools exit with, so a report cannot pass for an expected one.
# Leaks that only a third-party library owns are suppressed by
# tests/lsan.supp (see there).
set(DDU_SANITIZER_TEST_ENV "")
if(DDU_SANITIZERS MATCHES "address|undefined")
  set(DDU_SANITIZER_TEST_ENV
    "ASAN_OPTIONS=detect_leaks=1:exitcode=86"
    "LSAN_OPTIONS=exitcode=86:suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=86")
endif()

# ddu_benchmark(<name> SOURCES <files> [LIBS <libraries>])
# A benchmark executable in <build>/bench, built by the `benchmarks` target
# and run by tools/run-benchmarks.sh; never part of ctest.
function(ddu_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
endfunction()

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt.
function(ddu_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# ddu_form_builder(<files>): these files instantiate the main window form's
# setupUi (some thousand statements in one inline function). Optimising or
# fully debug-annotating that function costs over a minute per file and gains
# nothing at run time, so they are compiled plainly. Keep the list to the
# files that only build the form (src/ui/main_form_setup.cpp and the form
# tests): the rest of the program is optimised.
function(ddu_form_builder)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES COMPILE_OPTIONS "-O0;-g1")
endfunction()

# ddu_source_check(<name> <script> FOLDERS <folder>... FIXTURE <folder>
#                  CATCHES <regex> SPARES <regex>)
# A check of the sources (cmake -P cmake/<script>, handed its folders as
# SOURCE_DIRS) run as the test <name>, and the same check run over a fixture
# tree as <name>_catches_it: that one must fail, its report matching CATCHES
# (each offending place) and nothing matching SPARES (what the check must
# let pass), so a check that stopped seeing anything fails too.
function(ddu_source_check name script)
  cmake_parse_arguments(ARG "" "FIXTURE;CATCHES;SPARES" "FOLDERS" ${ARGN})
  list(JOIN ARG_FOLDERS "$<SEMICOLON>" folders)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIRS=${folders}" -P ${CMAKE_SOURCE_DIR}/cmake/${script})
  add_test(NAME ${name}_catches_it
    COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIRS=${ARG_FIXTURE}" -P ${CMAKE_SOURCE_DIR}/cmake/${script})
  set_tests_properties(${name}_catches_it PROPERTIES
    PASS_REGULAR_EXPRESSION "${ARG_CATCHES}"
    FAIL_REGULAR_EXPRESSION "${ARG_SPARES}")
endfunction()
