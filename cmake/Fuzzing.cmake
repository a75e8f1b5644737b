# With TARVEX_FUZZ every target is built for libFuzzer under ASan and UBSan
# (clang only); fuzz/CMakeLists.txt then links the harnesses as fuzzers.
option(TARVEX_FUZZ "Build the fuzz harnesses as libFuzzer programs (clang)" OFF)
if(TARVEX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TARVEX_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++-14)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
