# Checks that every XML reader under a source folder reads its tokens
# through platform/xml_reading.h, which bounds the depth, refuses entities
# and reads the bytes through its guard: no file but the helper itself reads
# a token with Qt's own calls, parses a document whole or makes a
# QXmlStreamReader (from an array it would decode all of it first; from a
# file it would read past the guard: platform::XmlReader does both). At run
# time readNextBounded refuses a reader not made by XmlReader as well.
#   cmake -DSOURCE_DIRS=<folder holding platform/, mvb/, ...> -P check_xml_readers.cmake
# Fails, naming every offending file and line.
set(DDU_XML_HELPER "platform/xml_reading.cpp")
set(DDU_XML_DIRECT_READ "\\.readNext\\(|readNextStartElement\\(|readElementText\\(|skipCurrentElement\\(|QDomDocument|QXmlSimpleReader|QSaxXmlReader|QXmlStreamReader [A-Za-z_]+[({]|\\.addData\\(")

include("${CMAKE_CURRENT_LIST_DIR}/source_check.cmake")
ddu_source_folders(check_xml_readers folders)

set(violations "")
set(checked 0)
foreach(SOURCE_DIR IN LISTS folders)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
  foreach(file IN LISTS files)
    if(file STREQUAL DDU_XML_HELPER)
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "${DDU_XML_DIRECT_READ}")
    foreach(line IN LISTS lines)
      # A comment may name the calls.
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

ddu_source_check_report(check_xml_readers "${checked}" "${violations}"
  "XML read past platform/xml_reading.h" "Every XML token is read through the helper")
