# Precompiled headers. Much of a source's compile time went into parsing the
# same Qt, standard-library and test-framework headers, batch after batch; two
# header sets are compiled once per build instead and reused by every target
# of the same flags (REUSE_FROM):
#   cmake/pch/TesseraCode.h   for every target that uses Qt
#   cmake/pch/TesseraTests.h  for those that also use GoogleTest
# each once for test code and once for the rest, and again for the users of
# OpenMP. A target without Qt (its flags differ: no -fPIC) compiles as before.
option(TESSERA_PRECOMPILED_HEADERS "Compile the most included headers once per build" ON)

# clang is given the compiled set alone (CMake also includes the header set's
# text after it): ccache 4.7 preprocesses with the text before the set, which
# fails, and then caches nothing.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -Xclang -include-pch -Xclang <PCH_FILE>)
endif()

# The target that compiles one header set for users of one kind: unoptimised
# (test code, see tessera_is_unoptimised) or not (they differ in optimisation,
# which a header set must match), with
# GoogleTest or without, with OpenMP (a language option) or without. Made on
# first use.
function(tessera_pch_host is_test uses_gtest uses_openmp result)
  set(host tessera_pch)
  if(is_test)
    string(APPEND host _testcode)
  endif()
  if(uses_openmp)
    string(APPEND host _openmp)
  endif()
  if(uses_gtest)
    string(APPEND host _gtest)
    set(header "${CMAKE_SOURCE_DIR}/cmake/pch/TesseraTests.h")
  else()
    set(header "${CMAKE_SOURCE_DIR}/cmake/pch/TesseraCode.h")
  endif()
  if(NOT TARGET ${host})
    add_library(${host} STATIC "${CMAKE_SOURCE_DIR}/cmake/pch/Empty.cpp")
    target_include_directories(${host} PRIVATE "${CMAKE_SOURCE_DIR}")
    target_include_directories(${host} SYSTEM PRIVATE
      $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
    # Compiled in each checkout, with its checksum beside it for ccache
    # (cmake/pch/compile_and_sum.py).
    set_target_properties(${host} PROPERTIES CXX_COMPILER_LAUNCHER
      "${Python3_EXECUTABLE};${CMAKE_SOURCE_DIR}/cmake/pch/compile_and_sum.py;${CMAKE_SOURCE_DIR}")
    # Only what every user defines too: a header set built with a macro that
    # its user lacks is refused (GCC) or changes the user's code.
    target_link_libraries(${host} PRIVATE Qt6::Core)
    if(uses_gtest)
      target_link_libraries(${host} PRIVATE GTest::gtest)
    endif()
    if(uses_openmp)
      target_link_libraries(${host} PRIVATE OpenMP::OpenMP_CXX)
    endif()
    if(is_test)
      tessera_test_code_options(options)
      target_compile_options(${host} PRIVATE ${options})
    endif()
    set_target_properties(${host} PROPERTIES UNITY_BUILD OFF)
    target_precompile_headers(${host} PRIVATE "${header}")
  endif()
  set(${result} ${host} PARENT_SCOPE)
endfunction()

function(tessera_use_precompiled_headers_in target directory)
  # libFuzzer binaries compile with -fsanitize=fuzzer, which no host shares.
  if(target MATCHES "^tessera_pch" OR target MATCHES "_fuzzer$")
    return()
  endif()
  tessera_pch_links(${target} Qt6::Core uses_qt)
  if(NOT uses_qt)
    return()
  endif()
  tessera_pch_links(${target} GTest::gtest uses_gtest)
  tessera_pch_links(${target} OpenMP::OpenMP_CXX uses_openmp)
  tessera_is_unoptimised("${directory}" unoptimised)
  tessera_pch_host("${unoptimised}" "${uses_gtest}" "${uses_openmp}" host)
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# Called once every folder is added.
function(tessera_use_precompiled_headers)
  if(TESSERA_PRECOMPILED_HEADERS)
    tessera_for_each_compiled_target(tessera_use_precompiled_headers_in)
  endif()
endfunction()

# Whether <target> compiles with the usage requirements of <wanted>: it links
# <wanted> itself, or a library that passes <wanted> on to its users.
function(tessera_pch_links target wanted result)
  set(seen "")
  set(pending ${target})
  set(found FALSE)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL wanted)
      set(found TRUE)
      break()
    endif()
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
      continue()
    endif()
    # The target's own links, then only what each library passes on.
    if(current STREQUAL target)
      get_target_property(links ${current} LINK_LIBRARIES)
    else()
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    endif()
    foreach(link IN LISTS links)
      # Generator expressions ($<LINK_ONLY:x> among them) pass on no compile
      # requirements that matter here.
      if(link AND NOT link MATCHES "^\\$<" AND NOT link MATCHES "-NOTFOUND$")
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()
