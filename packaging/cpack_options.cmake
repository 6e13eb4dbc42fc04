# Read by CPack when it makes the package: the package is compiled only the
# way Debian compiles its packages (see QUADREL_DEB_BUILDFLAGS).
if(NOT CPACK_QUADREL_DEB_BUILDFLAGS)
  message(FATAL_ERROR "The package must be compiled with Debian's flags: configure this build "
    "with -DCMAKE_BUILD_TYPE=Release -DQUADREL_DEB_BUILDFLAGS=ON, then make the package again")
endif()
