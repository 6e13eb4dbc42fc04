# The installed game: `cmake --install <build> --prefix P` puts the window
# game, the two tools, the data files, the menu entry, icons, metainfo, man
# pages and documents under P; `cmake --build <build> --target package` makes
# a Debian package of the same files (CPack), with its dependencies from
# dpkg-shlibdeps. The version is the project's (the top CMakeLists.txt).
include(GNUInstallDirs)

set(QUADRELLE_APP_ID "org.example.quadrelle" CACHE STRING
  "The AppStream component id; also the desktop entry's file name")
set(QUADRELLE_HOMEPAGE "https://quadrelle.example.org" CACHE STRING
  "The project's home page: metainfo, screenshot addresses, package")
set(QUADRELLE_MAINTAINER "The Quadrelle developers" CACHE STRING "The package's maintainer")
set(QUADRELLE_MAINTAINER_MAIL "quadrelle@example.org" CACHE STRING "The maintainer's address")

set(PKG_SRC ${CMAKE_CURRENT_LIST_DIR})
set(PKG_OUT ${CMAKE_BINARY_DIR}/packaging)

# Programs: the window game is built as quadrel and installed as quadrelle.
if(TARGET quadrel)
  install(PROGRAMS $<TARGET_FILE:quadrel> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME quadrelle)
  # Stripped like the installed targets when asked (cmake --install --strip, the package).
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quadrelle\")
endif()")
endif()
foreach(tool quadrelle-db quadrel-headless)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The data files and the font file, read in place (read-only is fine).
foreach(f ${GAME_DATA_FILES})
  install(FILES ${CMAKE_SOURCE_DIR}/data/${f} DESTINATION ${CMAKE_INSTALL_DATADIR}/quadrelle)
endforeach()

# Menu entry, icons, metainfo.
install(FILES ${PKG_SRC}/quadrelle.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  RENAME ${QUADRELLE_APP_ID}.desktop)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${PKG_SRC}/icons/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quadrelle.png)
endforeach()
configure_file(${PKG_SRC}/quadrelle.metainfo.xml.in ${PKG_OUT}/${QUADRELLE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PKG_OUT}/${QUADRELLE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Man pages and documents, compressed as Debian wants them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(PKG_GZ)
foreach(page quadrelle.6 quadrelle-db.1 quadrel-headless.1)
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
install(FILES ${PKG_OUT}/quadrelle-db.1.gz ${PKG_OUT}/quadrel-headless.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(PKG_DOC ${CMAKE_INSTALL_DATADIR}/doc/quadrelle)
install(FILES ${PKG_SRC}/copyright ${PKG_OUT}/changelog.gz DESTINATION ${PKG_DOC})
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/data/CREDITS DESTINATION ${PKG_DOC})
if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${PKG_DOC})
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quadrelle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${QUADRELLE_MAINTAINER}")
set(CPACK_PACKAGE_CONTACT "${QUADRELLE_MAINTAINER} <${QUADRELLE_MAINTAINER_MAIL}>")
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
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUADRELLE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libespeak-ng1 brings espeak-ng-data, the voices.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "espeak-ng-data")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The game is /usr/bin/quadrelle, as from a source install, on everyone's
# PATH (root's included), rather than in /usr/games; lintian is told so.
install(FILES ${PKG_SRC}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME quadrelle)
include(CPack)
