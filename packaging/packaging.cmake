# The installed game: `cmake --install <build> --prefix P` puts the window
# game in P/games, the content tool in P/bin, the data files and the font
# file in P/share/games/quadrelle (Debian's layout for games), and the menu
# entry, icons, metainfo, man pages and documents under P/share;
# `cmake --build <build> --target package` makes a Debian package of the same
# files (CPack), with its dependencies from dpkg-shlibdeps. The version is
# the project's (the top CMakeLists.txt).
include(GNUInstallDirs)

# The application id: the menu entry's and the metainfo's file names, the
# icons' names and the window's class (the window backend sets the same).
set(QUADRELLE_APP_ID "io.github.quadrelle.Quadrelle")
set(QUADRELLE_DEVELOPER_ID "io.github.quadrelle")
set(QUADRELLE_DEVELOPERS "the Quadrelle developers")

set(QUADRELLE_HOMEPAGE "" CACHE STRING
  "The project's home page, for the metainfo and the package (none when empty)")
set(QUADRELLE_SCREENSHOTS_URL "" CACHE STRING
  "Where packaging/screenshots/*.png are served, for the metainfo (none when empty)")
set(QUADRELLE_MAINTAINER_MAIL "quadrelle@users.noreply.github.com" CACHE STRING
  "The package maintainer's address")
set(QUADRELLE_INSTALL_GAMESDIR "games" CACHE STRING
  "Where the game's program goes, relative to the prefix")
set(QUADRELLE_INSTALL_GAMEDATADIR "${CMAKE_INSTALL_DATADIR}/games/quadrelle" CACHE STRING
  "Where the game's data files go, relative to the prefix")
foreach(dir QUADRELLE_INSTALL_GAMESDIR QUADRELLE_INSTALL_GAMEDATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the prefix: ${${dir}}")
  endif()
endforeach()

set(PKG_SRC ${CMAKE_CURRENT_LIST_DIR})
set(PKG_OUT ${CMAKE_BINARY_DIR}/packaging)

# The game finds its data from where its program is, so an installed tree
# may be moved whole.
file(RELATIVE_PATH QUADRELLE_DATA_FROM_PROGRAM /prefix/${QUADRELLE_INSTALL_GAMESDIR}
  /prefix/${QUADRELLE_INSTALL_GAMEDATADIR})
if(TARGET quadrel_desktop)
  target_compile_definitions(quadrel_desktop PRIVATE
    QUADRELLE_DATA_FROM_PROGRAM="${QUADRELLE_DATA_FROM_PROGRAM}")
endif()
# The content tool finds them the same way (for the pictures of a set made
# from spreadsheets).
file(RELATIVE_PATH QUADRELLE_DATA_FROM_TOOL /prefix/${CMAKE_INSTALL_BINDIR}
  /prefix/${QUADRELLE_INSTALL_GAMEDATADIR})
if(TARGET quadrelle_db_lib)
  target_compile_definitions(quadrelle_db_lib PRIVATE
    QUADRELLE_DATA_FROM_TOOL="${QUADRELLE_DATA_FROM_TOOL}")
endif()

# Programs: the window game is built as quadrel and installed as quadrelle,
# with the games; the content tool is a user command. The headless driver
# is the developers' test tool and is not installed.
set(PROGRAMS_INSTALLED)
if(TARGET quadrel)
  install(PROGRAMS $<TARGET_FILE:quadrel> DESTINATION ${QUADRELLE_INSTALL_GAMESDIR}
    RENAME quadrelle)
  list(APPEND PROGRAMS_INSTALLED ${QUADRELLE_INSTALL_GAMESDIR}/quadrelle)
endif()
if(TARGET quadrelle-db)
  install(PROGRAMS $<TARGET_FILE:quadrelle-db> DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND PROGRAMS_INSTALLED ${CMAKE_INSTALL_BINDIR}/quadrelle-db)
endif()
# Stripped when asked (cmake --install --strip, the package) as Debian
# strips programs: the symbols, and the compiler's notes too.
foreach(program ${PROGRAMS_INSTALLED})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program}\" COMMAND_ERROR_IS_FATAL ANY)
endif()")
endforeach()

# The data files and the font file, read in place (read-only is fine).
foreach(f ${GAME_DATA_FILES})
  install(FILES ${CMAKE_SOURCE_DIR}/data/${f} DESTINATION ${QUADRELLE_INSTALL_GAMEDATADIR})
endforeach()

# The set file's type (NAME.quadrelle), which the menu entry opens.
set(QUADRELLE_SET_MIME_TYPE "application/x-quadrelle-set")
string(REPLACE "/" "-" QUADRELLE_SET_ICON "${QUADRELLE_SET_MIME_TYPE}")

# Menu entry, icons, metainfo: all named by the application id.
configure_file(${PKG_SRC}/quadrelle.desktop.in ${PKG_OUT}/${QUADRELLE_APP_ID}.desktop @ONLY)
install(FILES ${PKG_OUT}/${QUADRELLE_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${PKG_SRC}/icons/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${QUADRELLE_APP_ID}.png)
endforeach()
# The set file's type for file managers, with its icon.
configure_file(${PKG_SRC}/quadrelle-mime.xml.in ${PKG_OUT}/${QUADRELLE_APP_ID}.xml @ONLY)
install(FILES ${PKG_OUT}/${QUADRELLE_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${PKG_SRC}/icons/set-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/mimetypes
    RENAME ${QUADRELLE_SET_ICON}.png)
endforeach()
# The home page and the screenshots only where they are really served.
set(METAINFO_HOMEPAGE "")
if(QUADRELLE_HOMEPAGE)
  set(METAINFO_HOMEPAGE "\n  <url type=\"homepage\">${QUADRELLE_HOMEPAGE}</url>")
endif()
set(METAINFO_SCREENSHOTS "")
if(QUADRELLE_SCREENSHOTS_URL)
  string(REGEX REPLACE "/+$" "" shots "${QUADRELLE_SCREENSHOTS_URL}")
  set(METAINFO_SCREENSHOTS "\n  <screenshots>")
  foreach(shot "1-title:The title screen" "2-setup:Setting up a game for two players"
      "3-question:A question on the board")
    string(REPLACE ":" ";" shot "${shot}")
    list(GET shot 0 file)
    list(GET shot 1 caption)
    set(kind "")
    if(file STREQUAL "1-title")
      set(kind " type=\"default\"")
    endif()
    string(APPEND METAINFO_SCREENSHOTS "
    <screenshot${kind}>
      <caption>${caption}</caption>
      <image type=\"source\" width=\"1280\" height=\"960\">${shots}/${file}.png</image>
    </screenshot>")
  endforeach()
  string(APPEND METAINFO_SCREENSHOTS "\n  </screenshots>")
endif()
# The developer: by id and name since AppStream 1.0; AppStream before it
# (Debian 12's) reads only a name, and its validator and software centres
# know no other form.
set(METAINFO_DEVELOPER "<developer id=\"${QUADRELLE_DEVELOPER_ID}\">
    <name>${QUADRELLE_DEVELOPERS}</name>
  </developer>")
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} --version OUTPUT_VARIABLE appstream_version
    ERROR_QUIET)
  string(REGEX MATCH "[0-9]+\\.[0-9]+(\\.[0-9]+)?" appstream_version "${appstream_version}")
  if(appstream_version AND appstream_version VERSION_LESS 1.0)
    set(METAINFO_DEVELOPER "<developer_name>${QUADRELLE_DEVELOPERS}</developer_name>")
  endif()
endif()
configure_file(${PKG_SRC}/quadrelle.metainfo.xml.in ${PKG_OUT}/${QUADRELLE_APP_ID}.metainfo.xml
  @ONLY)
install(FILES ${PKG_OUT}/${QUADRELLE_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Man pages and documents, compressed as Debian wants them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(PKG_GZ)
foreach(page quadrelle.6 quadrelle-db.1)
  configure_file(${PKG_SRC}/man/${page} ${PKG_OUT}/${page} @ONLY)
  list(APPEND PKG_GZ ${PKG_OUT}/${page})
endforeach()
configure_file(${PKG_SRC}/changelog.in ${PKG_OUT}/changelog @ONLY)
list(APPEND PKG_GZ ${PKG_OUT}/changelog)
set(PKG_GZ_FILES)
foreach(f ${PKG_GZ})
  add_custom_command(OUTPUT ${f}.gz
    COMMAND ${GZIP_PROGRAM} -9nc ${f} > ${f}.gz
    DEPENDS ${f} VERBATIM)
  list(APPEND PKG_GZ_FILES ${f}.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${PKG_GZ_FILES})
install(FILES ${PKG_OUT}/quadrelle.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PKG_OUT}/quadrelle-db.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The documents: the licence and copyright of every part (copyright, as
# Debian wants it, holds the licence's text), the credits, the README, and
# for teachers with only the package the guide to making a set and the
# example class quiz.
set(PKG_DOC ${CMAKE_INSTALL_DATADIR}/doc/quadrelle)
install(FILES ${PKG_SRC}/copyright ${PKG_OUT}/changelog.gz DESTINATION ${PKG_DOC})
install(FILES ${CMAKE_SOURCE_DIR}/README.md
  ${CMAKE_SOURCE_DIR}/data/CREDITS ${CMAKE_SOURCE_DIR}/data/FONT-SOURCE DESTINATION ${PKG_DOC})
install(FILES ${CMAKE_SOURCE_DIR}/data/README.md DESTINATION ${PKG_DOC} RENAME making-a-set.md)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/examples/ DESTINATION ${PKG_DOC}/examples)
# The example class quiz as a set file too, made from its sheets by the
# tool with the standard set's pictures (SOURCE_DATE_EPOCH, when the build
# has one, gives the time it was made).
if(TARGET quadrelle-db)
  set(CLASS_QUIZ ${CMAKE_SOURCE_DIR}/data/examples/class-quiz)
  set(CLASS_QUIZ_SET ${PKG_OUT}/class-quiz.quadrelle)
  set(CLASS_QUIZ_ENV ASAN_OPTIONS=detect_leaks=0)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    list(APPEND CLASS_QUIZ_ENV SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH})
  endif()
  add_custom_command(OUTPUT ${CLASS_QUIZ_SET}
    COMMAND ${CMAKE_COMMAND} -E env ${CLASS_QUIZ_ENV} $<TARGET_FILE:quadrelle-db> import
      -o ${CLASS_QUIZ_SET} --base ${CMAKE_SOURCE_DIR}/data --title "Class quiz"
      --author "${QUADRELLE_DEVELOPERS}" --licence MIT --language en-US
      ${CLASS_QUIZ}/questions.csv ${CLASS_QUIZ}/phrases.csv > /dev/null
    DEPENDS quadrelle-db ${CLASS_QUIZ}/questions.csv ${CLASS_QUIZ}/phrases.csv
      ${CMAKE_SOURCE_DIR}/data/picture.db ${CMAKE_SOURCE_DIR}/data/picture.ndx VERBATIM)
  add_custom_target(class_quiz_set ALL DEPENDS ${CLASS_QUIZ_SET})
  install(FILES ${CLASS_QUIZ_SET} DESTINATION ${PKG_DOC}/examples)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quadrelle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${QUADRELLE_DEVELOPERS}")
set(CPACK_PACKAGE_CONTACT "${QUADRELLE_DEVELOPERS} <${QUADRELLE_MAINTAINER_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture-and-trivia board game for one to four players")
set(CPACK_PACKAGE_DESCRIPTION "A hidden picture lies under a board of 100 squares: stop the
jumping cursor on a square, answer its question against the clock, and the
square opens onto its piece of the picture and may drop a letter into the
hidden fill-in phrase. Solve the picture or the phrase for big prizes. The
leaders play a bonus board and the winners enter the hall of fame.
.
A faithful re-hosting of a 16-colour EGA game for MS-DOS, with speech.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(QUADRELLE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUADRELLE_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libespeak-ng1 brings espeak-ng-data, the voices.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "espeak-ng-data")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The content tool is a user command in /usr/bin, beside the game in
# /usr/games; lintian is told it is meant so.
install(FILES ${PKG_SRC}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME quadrelle)
# Hardened or not at all (packaging/cpack_options.cmake).
set(CPACK_QUADREL_DEB_BUILDFLAGS ${QUADREL_DEB_BUILDFLAGS})
set(CPACK_PROJECT_CONFIG_FILE ${PKG_SRC}/cpack_options.cmake)
include(CPack)
