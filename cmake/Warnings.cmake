# plinthar_warnings(<target>): the warning set every target of ours builds with.
# -Wshadow: an inner name that hides an outer one (a local named like a member,
# a lambda parameter named like the captured variable) is how a write lands in
# the wrong variable; -Wnon-virtual-dtor: a class with virtual functions whose
# destructor is public and not virtual can be deleted through its base and
# leak the derived part.
function(plinthar_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
  if(PLINTHAR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
