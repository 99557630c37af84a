# Checks that the layers under a source folder include one way.
#   cmake -DSOURCE_DIRS=<folder holding platform/, mvb/, ...> -P check_layers.cmake
# The layers from the bottom up; a file in one layer may include files of its
# own layer and of the layers below it, never of one above. Includes of other
# folders (Qt, generated forms, ...) are not ours and not checked.
# Fails, naming every offending file and include, when a layer reaches up
# or a screen other than a slot forwarder includes the window.
set(DDU_LAYERS platform mvb bus recorder ui input shell screens)
# The one include that runs up on purpose: the shell constructs the screen
# families through their list (the composition root); nothing else of the
# screens is visible to it.
set(DDU_SHELL_ROOT "screens/screen_list.h")
# The screens reach the window only through ShellServices: of their files,
# only the slot forwarders (members of MainWindow, *_slots.cpp) include it.
set(DDU_WINDOW_HEADER "shell/mainwindow.h")

include("${CMAKE_CURRENT_LIST_DIR}/source_check.cmake")
ddu_source_folders(check_layers folders)

set(violations "")
set(checked 0)
foreach(SOURCE_DIR IN LISTS folders)
foreach(layer IN LISTS DDU_LAYERS)
  list(FIND DDU_LAYERS ${layer} level)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(NOT line MATCHES "#[ \t]*include[ \t]*[\"<]([^/\">]+)/([^\">]+)[\">]")
        continue()
      endif()
      set(target_layer ${CMAKE_MATCH_1})
      set(included "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
      list(FIND DDU_LAYERS ${target_layer} target_level)
      if(layer STREQUAL "shell" AND included STREQUAL DDU_SHELL_ROOT)
        continue()
      endif()
      if(target_level GREATER level)
        list(APPEND violations "${file} includes ${included} (${layer} lies below ${target_layer})")
      elseif(layer STREQUAL "screens" AND included STREQUAL DDU_WINDOW_HEADER AND NOT file MATCHES "_slots\\.cpp$")
        list(APPEND violations "${file} includes ${included} (a screen reaches the shell through ShellServices)")
      endif()
    endforeach()
  endforeach()
endforeach()

endforeach()

ddu_source_check_report(check_layers "${checked}" "${violations}" "Layer order broken" "Layers include one way")
