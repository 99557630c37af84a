# Checks that no file is opened by name outside the platform layer.
#   cmake -DSOURCE_DIRS=<folder>[;<folder>...] -P check_file_opens.cmake
# Every file the program reads or writes, pictures included, is opened by
# src/platform: without following a link, without waiting, only a regular
# file, bounded (regular_file.h, small_file.h, durable_file.h,
# picture_file.h). A file of any other folder that makes a QFile with a
# name, copies a file, calls the system's open, makes a picture, an icon or
# an image reader from anything but memory, loads a file by name or builds a
# path into the image folder fails the check, naming file, line and what it
# does. A folder named "platform" directly under a checked folder is that
# layer and is not checked.
# One kind of direct open stays: a device node (a serial link, the SPI
# flash) opened with O_NONBLOCK and O_NOCTTY on the call's line, so that it
# never waits for a carrier or becomes the controlling terminal.

# What is flagged, and how it reads in the report: a regular expression on
# a line whose // comment is cut off, then its name.
set(DDU_DIRECT_OPENS
  "QFile[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[({][ \t]*[^)} \t]" "a QFile made with a name"
  "QFile[ \t]*\\([ \t]*[^) \t]" "a QFile made with a name"
  "\\.setFileName[ \t]*\\(" "a file name given to a QFile"
  "QFile::copy[ \t]*\\(" "a file copied by name"
  "std::[io]?fstream" "a file stream"
  "(^|[^A-Za-z0-9_])f(re)?open[ \t]*\\(" "a C file opened by name"
  "(^|[^A-Za-z0-9_])(QSaveFile|QTemporaryFile|QLockFile|QSettings|QImageReader|QImageWriter|QMovie)([^A-Za-z0-9_]|$)"
    "a Qt class that opens a file by name"
  "(^|[^A-Za-z0-9_])Q(Icon|Pixmap|Image)[ \t]*\\([ \t]*[^) \t]" "a picture made from a name"
  "(^|[^A-Za-z0-9_])Q(Icon|Pixmap|Image)[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[({][ \t]*[^)} \t]"
    "a picture made from a name"
  "\\.load[ \t]*\\([ \t]*[^) \t]" "a file loaded by name"
  "(^|[^A-Za-z0-9_])(addFile|addApplicationFont)[ \t]*\\(" "a file loaded by name"
  "(^|[^A-Za-z0-9_])imgDir[ \t]*\\(" "a path into the image folder")
# The system's open of a path; allowed only in the form of a device open.
set(DDU_SYSTEM_OPEN "(^|[^A-Za-z0-9_])::(open|openat|creat)[ \t]*\\(")
set(DDU_DEVICE_OPEN_FLAGS O_NONBLOCK O_NOCTTY)
# What a ".load(" with an argument is when it is no file: an atomic's load.
set(DDU_NOT_A_FILE_LOAD "memory_order")

include("${CMAKE_CURRENT_LIST_DIR}/source_check.cmake")
ddu_source_folders(check_file_opens folders)

set(violations "")
set(checked 0)
foreach(source_dir IN LISTS folders)
  get_filename_component(shown_dir "${source_dir}" NAME)
  file(GLOB_RECURSE files RELATIVE "${source_dir}" "${source_dir}/*.h" "${source_dir}/*.cpp")
  foreach(file IN LISTS files)
    if(file MATCHES "^platform/")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    # One list element a line: the characters that CMake's lists take for
    # their own (";" and the brackets) are put aside first.
    file(READ "${source_dir}/${file}" content)
    string(REPLACE ";" "<semicolon>" content "${content}")
    string(REPLACE "[" "<open bracket>" content "${content}")
    string(REPLACE "]" "<close bracket>" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(REGEX REPLACE "//.*$" "" code "${line}")
      set(what "")
      set(patterns ${DDU_DIRECT_OPENS})
      while(patterns)
        list(POP_FRONT patterns pattern name)
        if(code MATCHES "${pattern}")
          if(name STREQUAL "a file loaded by name" AND code MATCHES "${DDU_NOT_A_FILE_LOAD}")
            continue()
          endif()
          set(what "${name}")
          break()
        endif()
      endwhile()
      if(NOT what AND code MATCHES "${DDU_SYSTEM_OPEN}")
        foreach(flag IN LISTS DDU_DEVICE_OPEN_FLAGS)
          if(NOT code MATCHES "${flag}")
            set(what "the system's open of a path (a device only, with O_NONBLOCK and O_NOCTTY)")
          endif()
        endforeach()
      endif()
      if(what)
        list(APPEND violations "${shown_dir}/${file}:${number}: ${what}")
      endif()
    endforeach()
  endforeach()
endforeach()

ddu_source_check_report(check_file_opens "${checked}" "${violations}"
  "Files opened outside src/platform" "Every file is opened by the platform layer")
