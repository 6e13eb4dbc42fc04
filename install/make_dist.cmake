# Fills the distribution directory: cmake -DDIST_DIR= -DDATA_DIR= -DGAME=
# -DINSTALLER= -P make_dist.cmake
file(MAKE_DIRECTORY ${DIST_DIR})
set(program_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

file(COPY_FILE ${GAME} ${DIST_DIR}/QUADREL.EXE ONLY_IF_DIFFERENT)
file(CHMOD ${DIST_DIR}/QUADREL.EXE PERMISSIONS ${program_permissions})
file(COPY_FILE ${INSTALLER} ${DIST_DIR}/install ONLY_IF_DIFFERENT)
file(CHMOD ${DIST_DIR}/install PERMISSIONS ${program_permissions})

# The data files the game reads (data/game_files.txt); those not built yet
# are left out.
file(STRINGS ${DATA_DIR}/game_files.txt data_files REGEX "^[^#]")
foreach(f ${data_files})
  if(EXISTS ${DATA_DIR}/${f})
    file(COPY_FILE ${DATA_DIR}/${f} ${DIST_DIR}/${f} ONLY_IF_DIFFERENT)
  else()
    message(WARNING "data/${f} does not exist yet: the distribution lacks it")
  endif()
endforeach()

# The start-up batch file as the installer writes it without The Speech Thing;
# the installer writes it anew on every run.
string(ASCII 13 10 crlf)
string(ASCII 26 eof)
file(WRITE ${DIST_DIR}/qd.bat "@echo off${crlf}cls${crlf}quadrel${crlf}${eof}")
