# Declares one of the project's shared libraries: its alias Vadrel::<exportName>,
# version and SONAME, the macro that marks its own exports, and the linker
# version script that keeps every other symbol local.
function(vadrel_shared_library target exportName buildMacro)
  add_library(${target} SHARED ${ARGN})
  add_library(Vadrel::${exportName} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    EXPORT_NAME ${exportName}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  target_compile_definitions(${target} PRIVATE ${buildMacro})
  set(map ${PROJECT_SOURCE_DIR}/cmake/${exportName}.map)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
