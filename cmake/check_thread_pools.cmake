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

ddu_source_lines_matching("${folders}" "${DDU_THREAD_POOL_USE}" "" violations checked)

ddu_source_check_report(check_thread_pools "${checked}" "${violations}"
  "Work handed to a thread pool of Qt" "No program source runs work on a thread pool of Qt")
