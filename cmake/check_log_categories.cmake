# Checks that every line the program logs names its area: no source under
# a folder logs through Qt's message output without a category (qDebug,
# qInfo, qWarning, qCritical), so each line comes under its area's share of
# the log's bound (platform/log_areas.h, platform/bounded_log.h) and never
# under the share of Qt's own messages. A fatal message ends the program
# and is written whatever the bound: qFatal stays as it is.
#   cmake -DSOURCE_DIRS=<folder>[;<folder>...] -P check_log_categories.cmake
# Fails, naming every offending file and line.
set(DDU_UNCATEGORISED_LOG "(^|[^A-Za-z0-9_:])q(Debug|Info|Warning|Critical)[ \t]*\\(")

include("${CMAKE_CURRENT_LIST_DIR}/source_check.cmake")
ddu_source_folders(check_log_categories folders)

ddu_source_lines_matching("${folders}" "${DDU_UNCATEGORISED_LOG}" "" violations checked)

ddu_source_check_report(check_log_categories "${checked}" "${violations}"
  "Logged without an area" "Every line of the program names its area")
