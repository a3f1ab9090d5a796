# The header lists of the project's targets. Each target names the headers
# that belong to it:
#   PUBLIC   installed (below include/vadrel, in the same folders as in the
#            source tree, so that their relative includes keep working):
#            every header that a host's include of callback/Callback.h reaches
#   PRIVATE  never installed: detail headers that only the libraries'
#            sources, the stand-ins or the tests include
# A header in no list is not installed. Paths are relative to the calling
# CMakeLists.txt, as with target_sources. The lists are kept in the global
# properties VADREL_PUBLIC_HEADERS and VADREL_PRIVATE_HEADERS (paths relative
# to the project root), since the header-only target cannot carry custom
# properties in every CMake version we accept.
function(vadrel_target_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vadrel_target_headers(${target}): expected PUBLIC or PRIVATE before ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_property(listed GLOBAL PROPERTY VADREL_LISTED_HEADERS)
  set(files)
  foreach(scope PUBLIC PRIVATE)
    foreach(header IN LISTS arg_${scope})
      get_filename_component(file ${header} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      if(NOT EXISTS ${file})
        message(FATAL_ERROR "vadrel_target_headers(${target}): no header ${file}")
      endif()
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
      if(relative IN_LIST listed)
        message(FATAL_ERROR "vadrel_target_headers(${target}): ${relative} is already in a header list")
      endif()
      list(APPEND listed ${relative})
      set_property(GLOBAL APPEND PROPERTY VADREL_${scope}_HEADERS ${relative})
      list(APPEND files ${file})
    endforeach()
  endforeach()
  set_property(GLOBAL PROPERTY VADREL_LISTED_HEADERS ${listed})
  # Listed in the compiled targets' sources too, so that IDEs show them with
  # their library (an interface target's sources would reach its consumers).
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    target_sources(${target} PRIVATE ${files})
  endif()
endfunction()

# Warns about every header under model/ and callback/ that no list names: it
# belongs to no library and is not installed.
function(vadrel_check_header_lists)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/model/*.h ${PROJECT_SOURCE_DIR}/callback/*.h)
  get_property(listed GLOBAL PROPERTY VADREL_LISTED_HEADERS)
  foreach(header IN LISTS headers)
    if(NOT header IN_LIST listed)
      message(WARNING "${header} is in no header list (vadrel_target_headers): it belongs to no library and is not installed")
    endif()
  endforeach()
endfunction()
