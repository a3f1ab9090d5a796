# Declares one of the project's shared libraries: its alias Vadrel::<exportName>,
# version and SONAME, the macro that marks its own exports, the linker
# version script that keeps every other symbol local, C++17 for every target
# that links it, and a run path that finds its sibling libraries next to it
# wherever the installed tree is moved.
function(vadrel_shared_library target exportName buildMacro)
  add_library(${target} SHARED ${ARGN})
  add_library(Vadrel::${exportName} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    EXPORT_NAME ${exportName}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
  target_compile_features(${target} PUBLIC cxx_std_17)
  target_compile_definitions(${target} PRIVATE ${buildMacro})
  vadrel_set_warnings(${target})
  set(map ${PROJECT_SOURCE_DIR}/cmake/${exportName}.map)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
