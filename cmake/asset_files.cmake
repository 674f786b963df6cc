# BOLVEX_ASSET_FILES: the game's asset files (img/welcome.bmp, ...), read from
# the one list of them, src/present/asset_files.h. The same list is written to
# BUILD/asset_files.txt, one file a line, for the scripts and the Python tests.
# Found from this file's folder, so that the asset checks built on their own
# (cmake -S tests/assets) read the same list.
get_filename_component(bolvex_asset_header ${CMAKE_CURRENT_LIST_DIR}/../src/present/asset_files.h
                       ABSOLUTE)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${bolvex_asset_header})
file(STRINGS ${bolvex_asset_header} bolvex_asset_lines
     REGEX "^const char \\*const [a-z_]+ = \"[a-z]+/[a-z_]+\\.[a-z]+\";$")
set(BOLVEX_ASSET_FILES)
foreach(line ${bolvex_asset_lines})
  string(REGEX REPLACE "^.*\"([^\"]+)\";$" "\\1" path "${line}")
  list(APPEND BOLVEX_ASSET_FILES ${path})
endforeach()
list(LENGTH BOLVEX_ASSET_FILES bolvex_asset_count)
if(bolvex_asset_count EQUAL 0)
  message(FATAL_ERROR "no asset files found in ${bolvex_asset_header}")
endif()
string(REPLACE ";" "\n" bolvex_asset_text "${BOLVEX_ASSET_FILES}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/asset_files.txt CONTENT "${bolvex_asset_text}\n" @ONLY)
