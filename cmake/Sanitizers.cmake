# Instrumented builds. Both switches apply to every target defined after this file is included.
#
#   MIXSCRIBE_SANITIZE  AddressSanitizer + UndefinedBehaviorSanitizer; any report aborts the
#                       process, so a test that trips one fails.
#   MIXSCRIBE_FUZZ      (clang only) the same sanitizers plus coverage instrumentation, and the
#                       libFuzzer targets in tests/fuzz.
#   MIXSCRIBE_TSAN      ThreadSanitizer, for the code that runs on threads of its own (the media
#                       survey); it cannot be combined with the other two.

option(MIXSCRIBE_SANITIZE "Build everything with AddressSanitizer and UBSan" OFF)
option(MIXSCRIBE_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(MIXSCRIBE_TSAN "Build everything with ThreadSanitizer" OFF)

set(mixscribe_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
# Reports name file and line from line tables alone; full debug information would only make
# the instrumented builds slower to compile.
set(mixscribe_debug_lines -g1)

if(MIXSCRIBE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "MIXSCRIBE_FUZZ needs clang (libFuzzer); configure with "
                            "-DCMAKE_CXX_COMPILER=clang++")
    endif()
    # The libraries get coverage hooks; only the fuzz executables link libFuzzer's main.
    add_compile_options(${mixscribe_sanitizers} -fsanitize=fuzzer-no-link
                        -fno-omit-frame-pointer ${mixscribe_debug_lines})
    add_link_options(${mixscribe_sanitizers})
elseif(MIXSCRIBE_SANITIZE)
    add_compile_options(${mixscribe_sanitizers} -fno-omit-frame-pointer ${mixscribe_debug_lines})
    add_link_options(${mixscribe_sanitizers})
endif()

if(MIXSCRIBE_TSAN)
    if(MIXSCRIBE_SANITIZE OR MIXSCRIBE_FUZZ)
        message(FATAL_ERROR "MIXSCRIBE_TSAN cannot be combined with MIXSCRIBE_SANITIZE or "
                            "MIXSCRIBE_FUZZ")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer ${mixscribe_debug_lines})
    add_link_options(-fsanitize=thread)
endif()
