# The game's data files, from data/game_files.txt (one name a line, # opens a
# comment): GAME_DATA_FILES, the list, for the copies and install rules, and
# ${CMAKE_BINARY_DIR}/generated/game_data_files.h, the same list for C++:
#   const char *const names[] = {GAME_DATA_FILE_NAMES};
set(GAME_DATA_LIST ${CMAKE_SOURCE_DIR}/data/game_files.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GAME_DATA_LIST})
file(STRINGS ${GAME_DATA_LIST} GAME_DATA_FILES REGEX "^[^#]")
list(TRANSFORM GAME_DATA_FILES STRIP)
list(LENGTH GAME_DATA_FILES GAME_DATA_FILE_COUNT)
list(TRANSFORM GAME_DATA_FILES REPLACE "^(.+)$" "\"\\1\"" OUTPUT_VARIABLE quoted)
list(JOIN quoted ", " GAME_DATA_FILE_NAMES)
set(GAME_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${GAME_GENERATED_DIR}/game_data_files.h CONTENT
"// The files the game reads from its directory, made by the build from
// data/game_files.txt.
#pragma once
#define GAME_DATA_FILE_COUNT @GAME_DATA_FILE_COUNT@
#define GAME_DATA_FILE_NAMES @GAME_DATA_FILE_NAMES@
" @ONLY)
add_library(quadrel_game_files INTERFACE)
target_include_directories(quadrel_game_files INTERFACE ${GAME_GENERATED_DIR})
