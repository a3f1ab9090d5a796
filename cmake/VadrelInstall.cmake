# Installs the three libraries, the public headers, the CMake package
# (find_package(Vadrel CONFIG)) and one pkg-config file per library. Two
# install components, one per Debian package (cmake/VadrelPackage.cmake):
# Runtime holds the versioned libraries and their SONAME links, Development
# everything a host builds with, the unversioned links included.
include(CMakePackageConfigHelpers)

install(TARGETS vadrel_model_headers Vadrel.StateEngine.Agents Vadrel.StateEngine.Model Vadrel.Callback
  EXPORT VadrelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
# The public headers of the targets' lists (cmake/VadrelHeaders.cmake), each
# into its own folder below the include prefix; no other header is installed.
get_property(VADREL_PUBLIC_HEADERS GLOBAL PROPERTY VADREL_PUBLIC_HEADERS)
foreach(header IN LISTS VADREL_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${VADREL_INCLUDE_DIR}/${folder}
    COMPONENT Development)
endforeach()

set(VADREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vadrel)
install(EXPORT VadrelTargets NAMESPACE Vadrel:: DESTINATION ${VADREL_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VadrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VadrelConfig.cmake INSTALL_DESTINATION ${VADREL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VadrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VadrelConfig.cmake ${PROJECT_BINARY_DIR}/VadrelConfigVersion.cmake
  DESTINATION ${VADREL_CMAKE_DIR} COMPONENT Development)

# The pkg-config files find the prefix relative to themselves, so the
# install tree can be moved (or installed with --prefix) as a whole.
file(RELATIVE_PATH VADREL_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
# requiresPrivate names what only the library itself links (pkg-config
# --static adds it).
function(vadrel_pkg_config file library requires requiresPrivate description)
  set(VADREL_PC_NAME ${library})
  set(VADREL_PC_LIBRARY ${library})
  set(VADREL_PC_REQUIRES "${requires}")
  set(VADREL_PC_REQUIRES_PRIVATE "${requiresPrivate}")
  set(VADREL_PC_DESCRIPTION "${description}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/vadrel.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT Development)
endfunction()
vadrel_pkg_config(vadrel-stateengine-agents Vadrel.StateEngine.Agents "" ""
  "Model aspects (stand-in of the state engine's agents library)")
vadrel_pkg_config(vadrel-stateengine-model Vadrel.StateEngine.Model "" ""
  "Model states, checkpoints and changes (stand-in of the state engine's model library)")
vadrel_pkg_config(vadrel-callback Vadrel.Callback "vadrel-stateengine-model vadrel-stateengine-agents" tbb
  "Host callbacks over a hierarchical model, called when the parts they watch change")
