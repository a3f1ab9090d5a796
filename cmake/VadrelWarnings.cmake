# Warning options of the project's own targets. They are set per target, not
# for the directory, so that a host that adds this project as a subdirectory
# keeps its own options and never inherits ours.
set(VADREL_WARNING_OPTIONS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
if(VADREL_WERROR)
  list(APPEND VADREL_WARNING_OPTIONS -Werror)
endif()

function(vadrel_set_warnings target)
  target_compile_options(${target} PRIVATE ${VADREL_WARNING_OPTIONS})
endfunction()
