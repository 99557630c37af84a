# Checks that every XML reader under a source folder reads its tokens
# through platform/xml_reading.h, which bounds the depth and refuses
# entities: no file but the helper itself reads a token with Qt's own calls
# or parses a document whole, and no reader is handed a whole array at once
# (it would decode all of it first: XmlBytesReader reads it in parts).
#   cmake -DSOURCE_DIR=<folder holding platform/, mvb/, ...> -P check_xml_readers.cmake
# Fails, naming every offending file and line.
set(DDU_XML_HELPER "platform/xml_reading.cpp")
set(DDU_XML_DIRECT_READ "\\.readNext\\(|readNextStartElement\\(|readElementText\\(|skipCurrentElement\\(|QDomDocument|QXmlSimpleReader|QSaxXmlReader|QXmlStreamReader [A-Za-z_]+\\([^&)]|\\.addData\\(")

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "check_xml_readers: no source folder '${SOURCE_DIR}'")
endif()

set(violations "")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(file IN LISTS files)
  if(file STREQUAL DDU_XML_HELPER)
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "${DDU_XML_DIRECT_READ}")
  foreach(line IN LISTS lines)
    # A comment may name the calls.
    if(line MATCHES "^[ \t]*//")
      continue()
    endif()
    string(STRIP "${line}" line)
    string(APPEND violations "\n  ${file}: ${line}")
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "XML read past platform/xml_reading.h:${violations}")
endif()
list(LENGTH files checked)
message(STATUS "check_xml_readers: ${checked} files, every XML token read through the helper")
