# THUMPA_SANITIZE: AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer in our
# programs, tools and tests. The SDL family stays as Debian built it, uninstrumented; a fault
# inside it still shows as a crash or, when it frees or leaks what we allocated, as a report.
option(THUMPA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(THUMPA_SANITIZE)
  # Undefined behaviour stops the program at the first report, as an address error does.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
