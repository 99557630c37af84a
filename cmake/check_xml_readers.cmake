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

ddu_source_lines_matching("${folders}" "${DDU_XML_DIRECT_READ}" "${DDU_XML_HELPER}" violations checked)

ddu_source_check_report(check_xml_readers "${checked}" "${violations}"
  "XML read past platform/xml_reading.h" "Every XML token is read through the helper")
