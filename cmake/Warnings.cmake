# plinthar_warnings(<target>): the warning set every target of ours builds with.
function(plinthar_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(PLINTHAR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
