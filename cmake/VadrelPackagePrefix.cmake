# Run by CPack on the staged files before it builds the packages. An
# installed pkg-config file finds its prefix relative to itself, so that an
# install tree can be moved (cmake/vadrel.pc.in); a package's files are never
# moved, so there it names the prefix itself, and pkg-config prints clean
# flags: -I/usr/include/vadrel, and no -L for the system's own library folder.
file(GLOB_RECURSE pc_files "${CPACK_TEMPORARY_DIRECTORY}/*.pc")
if(NOT pc_files)
  message(FATAL_ERROR "VadrelPackagePrefix: no pkg-config file below ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(pc_file IN LISTS pc_files)
  file(READ "${pc_file}" text)
  string(REGEX REPLACE "^prefix=[^\n]*" "prefix=${CPACK_PACKAGING_INSTALL_PREFIX}" packaged "${text}")
  if(packaged STREQUAL text)
    message(FATAL_ERROR "VadrelPackagePrefix: no prefix= line at the start of ${pc_file}")
  endif()
  file(WRITE "${pc_file}" "${packaged}")
endforeach()
