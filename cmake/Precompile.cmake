# plinthar_precompile_headers(<target> <header>...): the headers most of the target's units
# spend their compile time on, parsed once per target. Only in the sanitizer builds (-O0),
# where CI compiles the tests twice more: at -O2, GCC 12 warns falsely (-Warray-bounds in
# std::string's operator+) in a unit that the precompiled GoogleTest header comes first in,
# and warnings are errors.
function(plinthar_precompile_headers target)
  if(PLINTHAR_SANITIZE)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
