# plinthar_precompile_headers(<target> <header>...): the headers most of the target's units
# spend their compile time on (Qt's, GoogleTest's), parsed once per target rather than once
# per unit.
function(plinthar_precompile_headers target)
  target_precompile_headers(${target} PRIVATE ${ARGN})
endfunction()
