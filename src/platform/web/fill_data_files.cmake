# The site's page.js: the page's script with the names of the game's data
# files, one list in data/game_files.txt, in place of its empty list
# (cmake -DIN=page.js -DOUT=site/page.js -DLIST=data/game_files.txt -P this file).
set(MARK "[/* data/game_files.txt */]")
file(READ ${IN} text)
string(FIND "${text}" "${MARK}" at)
if(at LESS 0)
  message(FATAL_ERROR "${IN} has no ${MARK} to fill in")
endif()
file(STRINGS ${LIST} names REGEX "^[^#]")
list(TRANSFORM names STRIP)
list(TRANSFORM names REPLACE "^(.+)$" "'\\1'")
list(JOIN names ", " names)
string(REPLACE "${MARK}" "[${names}]" text "${text}")
file(WRITE ${OUT} "${text}")
