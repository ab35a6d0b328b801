# Fuzz targets: one per parser of outside input, each with a corpus of seeds and
# of every input that ever found a fault.
#
# tessera_add_fuzz_target(<name> SOURCES ... [LIBS ...] [SEEDS <folder>...]
#                         [SHARED_SEEDS <folder>...] [MAX_LEN <bytes>])
#   SOURCES define LLVMFuzzerTestOneInput (and may define LLVMFuzzerInitialize).
#   The corpus is fuzz/corpus/<name>/, with the SEEDS folders (real files that
#   stay where they are, such as the installed classifier model) and the
#   SHARED_SEEDS folders beside the checkout (../shared/fixtures), which a
#   clone of its own does not have: the replay then says so and replays the
#   rest (testing/FuzzReplayMain.cpp).
#   The folders are listed, one a line, in <build>/fuzz/<name>.seeds for
#   scripts/fuzz.
#   MAX_LEN is the longest input the parser may meet (1 MiB unless given):
#   scripts/fuzz tries inputs up to it, written to <build>/fuzz/<name>.max_len.
#   Every build makes <name>_replay, which runs each file of the corpus through
#   the entry point once, registered with ctest as "fuzz.<name>": an input that
#   once found a fault stays found, in the normal (gcc) build too.
#   With TESSERA_FUZZ=ON (clang), also <name>_fuzzer, linked with libFuzzer;
#   the whole build then carries the fuzzer's coverage instrumentation and
#   AddressSanitizer with UndefinedBehaviorSanitizer (cmake/TesseraSanitize.cmake).
#   scripts/fuzz <name> <seconds> builds and runs one.
option(TESSERA_FUZZ "Build libFuzzer binaries of the fuzz targets (needs clang)" OFF)

function(tessera_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "MAX_LEN" "SOURCES;LIBS;SEEDS;SHARED_SEEDS" ${ARGN})
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 1048576)
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}.max_len "${ARG_MAX_LEN}\n")
  set(corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name} ${ARG_SEEDS})
  foreach(folder IN LISTS ARG_SHARED_SEEDS)
    list(APPEND corpus --shared ${folder})
  endforeach()
  string(REPLACE ";" "\n" seed_lines "${ARG_SEEDS};${ARG_SHARED_SEEDS}")
  string(STRIP "${seed_lines}" seed_lines)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}.seeds "${seed_lines}\n")
  add_executable(${name}_replay ${ARG_SOURCES})
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS} tessera_fuzz_replay_main)
  add_test(NAME fuzz.${name} COMMAND ${name}_replay ${corpus})
  if(TESSERA_FUZZ)
    add_executable(${name}_fuzzer ${ARG_SOURCES})
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS})
  endif()
endfunction()
