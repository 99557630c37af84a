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
