# What the source checks run with cmake -P share (check_layers.cmake,
# check_file_opens.cmake, check_xml_readers.cmake): each is handed its
# folders as SOURCE_DIRS and ends with one report.

# The folders of SOURCE_DIRS, absolute, into `out`; a folder that is not
# there fails the check, as a check that reads nothing proves nothing.
function(ddu_source_folders check out)
  set(folders "")
  foreach(folder IN LISTS SOURCE_DIRS)
    get_filename_component(folder "${folder}" ABSOLUTE)
    if(NOT IS_DIRECTORY "${folder}")
      message(FATAL_ERROR "${check}: no source folder '${folder}'")
    endif()
    list(APPEND folders "${folder}")
  endforeach()
  if(NOT folders)
    message(FATAL_ERROR "${check}: no source folder given (SOURCE_DIRS)")
  endif()
  set(${out} "${folders}" PARENT_SCOPE)
endfunction()

# Fails naming every violation under `heading`, or when no file was
# checked; passes with `passed` and the count of files checked.
function(ddu_source_check_report check checked violations heading passed)
  if(checked EQUAL 0)
    message(FATAL_ERROR "${check}: no sources found under ${SOURCE_DIRS}")
  endif()
  if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "${heading}:\n  ${text}")
  endif()
  message(STATUS "${passed} (${checked} files checked)")
endfunction()

# Every line of the .h and .cpp files under `folders` that matches `regex`
# (a comment line may name what it matches and is left out), each as
# "<file>: <line>" into `out_violations`, and the count of files read into
# `out_checked`; the file `skip` (relative to its folder) is not read.
function(ddu_source_lines_matching folders regex skip out_violations out_checked)
  set(violations "")
  set(checked 0)
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE files RELATIVE "${folder}" "${folder}/*.h" "${folder}/*.cpp")
    foreach(file IN LISTS files)
      if(file STREQUAL skip)
        continue()
      endif()
      math(EXPR checked "${checked} + 1")
      file(STRINGS "${folder}/${file}" lines REGEX "${regex}")
      foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*//")
          continue()
        endif()
        # One list element a violation: a ";" of the line is put aside.
        string(STRIP "${line}" line)
        string(REPLACE ";" "<semicolon>" line "${line}")
        list(APPEND violations "${file}: ${line}")
      endforeach()
    endforeach()
  endforeach()
  set(${out_violations} "${violations}" PARENT_SCOPE)
  set(${out_checked} "${checked}" PARENT_SCOPE)
endfunction()
