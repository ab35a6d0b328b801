# Sanitizer builds. Every target of the build gets the flags, so that a fault
# in a library shows up in the tests of its users too.
#
#   TESSERA_SANITIZE=address  AddressSanitizer with the leak checker, and
#                             UndefinedBehaviorSanitizer (scripts/test --sanitize)
#   TESSERA_SANITIZE=thread   ThreadSanitizer (run by hand, see the README)
#
# A report fails the test that caused it. ctest runs the tests with the options
# and suppressions of testing/sanitizers/ (only faults outside our code are
# suppressed there, each with its reason).
#
# TESSERA_FUZZ=ON (cmake/TesseraFuzz.cmake) needs clang and implies "address":
# the code under test is then also built with libFuzzer's coverage
# instrumentation.
set(TESSERA_SANITIZE "" CACHE STRING "Sanitizers to build with: address (with undefined and leak), thread, or none")
set_property(CACHE TESSERA_SANITIZE PROPERTY STRINGS "" address thread)

if(TESSERA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TESSERA_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  if(TESSERA_SANITIZE STREQUAL "thread")
    message(FATAL_ERROR "TESSERA_FUZZ runs with AddressSanitizer, not ThreadSanitizer")
  endif()
  set(TESSERA_SANITIZE address CACHE STRING "" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(tessera_sanitizer_options "${CMAKE_SOURCE_DIR}/testing/sanitizers")
if(TESSERA_SANITIZE STREQUAL "address")
  set(tessera_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  # Environment of every test run by ctest. The leak checker is on by default
  # with AddressSanitizer; it is named here so that nobody wonders. Every
  # violation of the one-definition rule is reported, also between copies of
  # one size (a library built into two modules of one process).
  set(tessera_sanitizer_environment
    "ASAN_OPTIONS=detect_leaks=1:detect_odr_violation=2"
    "LSAN_OPTIONS=suppressions=${tessera_sanitizer_options}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${tessera_sanitizer_options}/ubsan.supp")
elseif(TESSERA_SANITIZE STREQUAL "thread")
  set(tessera_sanitize_flags -fsanitize=thread)
  set(tessera_sanitizer_environment
    "TSAN_OPTIONS=suppressions=${tessera_sanitizer_options}/tsan.supp:halt_on_error=0:second_deadlock_stack=1")
elseif(NOT TESSERA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TESSERA_SANITIZE: unknown value '${TESSERA_SANITIZE}' (address, thread or empty)")
endif()

if(tessera_sanitize_flags)
  # Light optimisation (the last -O given wins) where the tests need the speed,
  # none elsewhere (tessera_sanitize_unoptimised); frame pointers give whole
  # stacks, line tables the file and line in reports, at little cost in build
  # time.
  add_compile_options(${tessera_sanitize_flags} -O1 -fno-omit-frame-pointer)
  # Objects bound to one queue stop the process when used from another.
  add_compile_definitions(TESSERA_SEQUENCE_CHECKS=1)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
  add_link_options(${tessera_sanitize_flags})
  # The options reach every test through ctest's own environment.
  set(environment_script "${CMAKE_BINARY_DIR}/SanitizerEnvironment.cmake")
  set(lines "# Written by cmake/TesseraSanitize.cmake: the sanitizer options of every test.\n")
  foreach(assignment IN LISTS tessera_sanitizer_environment)
    string(FIND "${assignment}" "=" equals)
    string(SUBSTRING "${assignment}" 0 ${equals} name)
    math(EXPR equals "${equals} + 1")
    string(SUBSTRING "${assignment}" ${equals} -1 value)
    string(APPEND lines "set(ENV{${name}} \"${value}\")\n")
  endforeach()
  file(WRITE "${environment_script}" "${lines}")
endif()

# Whether the code of <directory> is compiled without optimisation in this
# build: in the address-sanitizer build, all but the folders whose tests would
# get too slow without it (the image analysis, the inference kernels, media and
# recording, which fill and compare whole pictures), since the instrumented
# optimiser takes more than half of the build's compile time. A fuzzing build
# keeps its speed.
set(tessera_sanitize_optimised_folders
  frameworks/imageanalysis frameworks/recording platform/contentanalysis platform/media)
function(tessera_sanitize_unoptimised directory result)
  set(${result} FALSE PARENT_SCOPE)
  if(NOT TESSERA_SANITIZE STREQUAL "address" OR TESSERA_FUZZ)
    return()
  endif()
  file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${directory}")
  foreach(folder IN LISTS tessera_sanitize_optimised_folders)
    if(relative STREQUAL folder OR relative MATCHES "^${folder}/")
      return()
    endif()
  endforeach()
  set(${result} TRUE PARENT_SCOPE)
endfunction()

# Called once every folder is added: ctest started in any folder of the build
# (ctest --test-dir build-tsan/platform) runs its tests with the options.
function(tessera_apply_sanitizer_environment)
  if(NOT tessera_sanitize_flags)
    return()
  endif()
  set(pending "${CMAKE_SOURCE_DIR}")
  while(pending)
    list(POP_FRONT pending directory)
    set_property(DIRECTORY "${directory}" APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_BINARY_DIR}/SanitizerEnvironment.cmake")
    get_property(children DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${children})
  endwhile()
endfunction()
