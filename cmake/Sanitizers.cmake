# Sanitizers apply to the whole build so that every library and test is instrumented alike.
if(PLINTHAR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(PLINTHAR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT PLINTHAR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PLINTHAR_SANITIZE must be empty, address or thread, not '${PLINTHAR_SANITIZE}'")
endif()

# Fuzz builds instrument everything for coverage; the fuzz targets add the libFuzzer driver.
if(PLINTHAR_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
