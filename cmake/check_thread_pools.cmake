# Checks that no program source hands work to a thread pool of Qt
# (QThreadPool, QtConcurrent): under the thread sanitizer, cmake/tsan-test.sh
# takes every thread named "Thread (pooled)" for Qt's own, where only Qt's
# internal work (image conversion, scaling, painting) runs. A pool of ours
# would run our code there unseen. Tests may use one to plant races.
#   cmake -DSOURCE_DIRS=<folder>[;<folder>...] -P check_thread_pools.cmake
# Fails, naming every offending file and line.
set(DDU_THREAD_POOL_USE "QThreadPool|QtConcurrent|QRunnable")

include("${CMAKE_CURRENT_LIST_DIR}/source_check.cmake")
ddu_source_folders(check_thread_pools folders)

set(violations "")
set(checked 0)
foreach(SOURCE_DIR IN LISTS folders)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "${DDU_THREAD_POOL_USE}")
    foreach(line IN LISTS lines)
      # A comment may name them.
      if(line MATCHES "^[ \t]*//")
        continue()
      endif()
      string(STRIP "${line}" line)
      string(REPLACE ";" "<semicolon>" line "${line}")
      list(APPEND violations "${file}: ${line}")
    endforeach()
  endforeach()
endforeach()

ddu_source_check_report(check_thread_pools "${checked}" "${violations}"
  "Work handed to a thread pool of Qt" "No program source runs work on a thread pool of Qt")
