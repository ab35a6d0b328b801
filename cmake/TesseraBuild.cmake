# Shared build settings: warnings, ccache, dependencies and small helpers.

# ccache, set up by the build itself so that a checkout in another folder (a
# CI clone, a second work tree) finds what this one compiled, whatever the
# user's own ccache configuration says: paths inside the checkout are hashed
# relative to it, the working folder is not hashed, the compiler is known by
# its content rather than its path and time, and a precompiled header set is
# known by the checksum written beside it (cmake/TesseraPrecompiledHeaders.cmake;
# its macros and time stamps are known not to matter here).
# CCACHE_DISABLE=1 in the environment still turns it off.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(launcher env
    "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
    CCACHE_NOHASHDIR=true
    CCACHE_COMPILERCHECK=content
    CCACHE_PCH_EXTSUM=true
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
# The checkout's own folder stays out of what the compiler writes (__FILE__ in
# assertions and log lines, debug information), so that two checkouts make the
# same objects.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")

# Batched (unity) compilation includes each source into a batch file, which GCC
# then takes for a header and warns of file-local types used in classes; that
# warning means nothing for sources.
add_compile_options(-Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()
# clang checks the locks its annotations name (platform/Mutex.h); a member
# used without its lock, or a lock held where a function says it must not be,
# fails the build.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wthread-safety -Werror=thread-safety)
endif()

# Linked with lld where it is installed: it links the test programs several
# times faster than the default linker, with the same result.
find_program(TESSERA_LLD ld.lld)
if(TESSERA_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Shared libraries export every symbol: the deliverables call each other's
# classes directly.
set(CMAKE_CXX_VISIBILITY_PRESET default)

set(CMAKE_AUTOMOC OFF)

# Every dependency of the build, found once for all folders (scripts/install-deps
# installs them).
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Network Gui Widgets DBus WebSockets)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET GLOBAL libplist-2.0)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
pkg_check_modules(LIBJWT REQUIRED IMPORTED_TARGET GLOBAL libjwt)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET GLOBAL tesseract lept)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET GLOBAL libxml-2.0)
pkg_check_modules(VNCCLIENT REQUIRED IMPORTED_TARGET GLOBAL libvncclient)
pkg_check_modules(VNCSERVER REQUIRED IMPORTED_TARGET GLOBAL libvncserver)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(spdlog REQUIRED)
find_package(Threads REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

include(GoogleTest)

# tessera_add_test(<name> [GUI|XVFB] [SERIAL] [LABELS <label>] [PROCESSORS <n>] SOURCES ... LIBS ...)
# One GoogleTest executable, registered with ctest test by test. GUI gives it
# a QApplication instead of a QCoreApplication, for tests that create widgets;
# XVFB puts that application on an X server of its own, for real X11 windows.
# SERIAL runs its tests alone, for tests that measure time; LABELS gives them
# ctest labels; PROCESSORS counts each test as that many of ctest's parallel
# jobs, for tests that keep several programs busy at once.
function(tessera_add_test name)
  cmake_parse_arguments(ARG "GUI;XVFB;SERIAL" "LABELS;PROCESSORS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_XVFB)
    set(test_main tessera_xvfb_test_main)
  elseif(ARG_GUI)
    set(test_main tessera_gui_test_main)
  else()
    set(test_main tessera_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${test_main} GTest::gtest GTest::gmock)
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  set(labels "")
  if(ARG_LABELS)
    set(labels LABELS ${ARG_LABELS})
  endif()
  set(processors "")
  if(ARG_PROCESSORS)
    set(processors PROCESSORS ${ARG_PROCESSORS})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TESSERA_FIXTURES=${TESSERA_FIXTURES_DIR}" RUN_SERIAL ${serial} ${labels} ${processors})
endfunction()

# Outside test data shipped beside the project (never copied into it).
get_filename_component(TESSERA_FIXTURES_DIR "${CMAKE_SOURCE_DIR}/../shared/fixtures" ABSOLUTE)

# The explicit-content classifier's package, fetched by scripts/install-deps
# into a cache outside the tree: its model files and its own runtime.
if(DEFINED ENV{TESSERA_CLASSIFIER_CACHE})
  set(classifier_cache "$ENV{TESSERA_CLASSIFIER_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(classifier_cache "$ENV{XDG_CACHE_HOME}/corvana-tessera/classifier")
else()
  set(classifier_cache "$ENV{HOME}/.cache/corvana-tessera/classifier")
endif()
set(TESSERA_CLASSIFIER_CACHE "${classifier_cache}" CACHE PATH "The explicit-content classifier's package (scripts/install-deps)")
set(TESSERA_CLASSIFIER_MODEL_DIR "${TESSERA_CLASSIFIER_CACHE}/node_modules/nsfwjs/dist/models/mobilenet_v2")
if(NOT EXISTS "${TESSERA_CLASSIFIER_MODEL_DIR}/model.min.js")
  message(FATAL_ERROR "The explicit-content classifier is not in ${TESSERA_CLASSIFIER_CACHE}: run scripts/install-deps")
endif()

include(TesseraBundle)

# Test code (the folders named tests, and the fuzz targets' replay programs) is
# not optimised: most of a test file's compile time goes into generating code
# for assertions and fixtures that run once, and instrumented code (the
# sanitizer builds) takes three times as long to optimise. The code under test
# keeps the build's own optimisation (in the address-sanitizer build only where
# its tests need the speed, see tessera_is_unoptimised); the sanitizers check
# unoptimised code as thoroughly.
function(tessera_test_code_options result)
  set(${result} -O0 PARENT_SCOPE)
endfunction()

# Whether the targets of <directory> are test code.
function(tessera_is_test_code directory result)
  get_filename_component(leaf "${directory}" NAME)
  if(leaf STREQUAL "tests" OR directory STREQUAL "${CMAKE_SOURCE_DIR}/fuzz")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Every target the project's folders define, folder by folder. Called once
# every folder is added.
function(tessera_project_targets result)
  set(all "")
  set(pending "${CMAKE_SOURCE_DIR}")
  while(pending)
    list(POP_FRONT pending directory)
    get_property(children DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${children})
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all ${targets})
  endwhile()
  set(${result} "${all}" PARENT_SCOPE)
endfunction()

# Calls <function>(<target> <directory>) for every target that compiles code.
# Called once every folder is added.
function(tessera_for_each_compiled_target function)
  tessera_project_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      get_target_property(directory ${target} SOURCE_DIR)
      cmake_language(CALL ${function} ${target} "${directory}")
    endif()
  endforeach()
endfunction()

# Whether the targets of <directory> are compiled without optimisation: test
# code, and in the address-sanitizer build most product code too
# (cmake/TesseraSanitize.cmake).
function(tessera_is_unoptimised directory result)
  tessera_is_test_code("${directory}" is_test)
  tessera_sanitize_unoptimised("${directory}" unoptimised)
  if(is_test OR unoptimised)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(tessera_optimise_if_test_code target directory)
  tessera_is_unoptimised("${directory}" unoptimised)
  if(unoptimised)
    tessera_test_code_options(options)
    target_compile_options(${target} PRIVATE ${options})
  endif()
endfunction()

function(tessera_optimise_test_code_lightly)
  tessera_for_each_compiled_target(tessera_optimise_if_test_code)
endfunction()

# tessera_path_definitions(<target> <PRIVATE|INTERFACE> <NAME> <path> ...)
# Defines each NAME as a text: the path (a file of the checkout or of the build,
# generator expressions allowed) relative to the folder of the program that
# uses it, which testing_support::besideProgram (testing/BuildPaths.h) turns
# back into a path at run time. An absolute path would make the objects of each
# checkout differ, and ccache miss in every other one.
function(tessera_path_definitions target scope)
  if(scope STREQUAL "INTERFACE")
    set(user "$<TARGET_PROPERTY:NAME>")
  else()
    set(user ${target})
  endif()
  set(arguments ${ARGN})
  set(definitions "")
  while(arguments)
    list(POP_FRONT arguments name path)
    list(APPEND definitions "${name}=\"$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${user}>>\"")
  endwhile()
  target_compile_definitions(${target} ${scope} ${definitions})
endfunction()

# Fails the configuration on a link cycle among the project's libraries, and
# on a library that links, or a library or program that includes, one of a
# layer above its own (cmake/libraries/cycles.py, cmake/libraries/layers.py
# and the layers in cmake/libraries/layers.txt). Called once every folder is
# added.
function(tessera_check_library_links)
  set(libraries "")
  set(programs "")
  tessera_project_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY)$")
      list(APPEND libraries ${target})
    elseif(type STREQUAL "EXECUTABLE")
      list(APPEND programs ${target})
    endif()
  endforeach()
  set(links "")
  set(folders "")
  set(sources "")
  foreach(library IN LISTS libraries programs)
    if(library IN_LIST libraries)
      get_target_property(direct ${library} LINK_LIBRARIES)
      get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
      foreach(linked IN LISTS direct interface)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" linked "${linked}")
        if(linked IN_LIST libraries)
          string(APPEND links "${library} ${linked}\n")
        endif()
      endforeach()
    endif()
    get_target_property(directory ${library} SOURCE_DIR)
    file(RELATIVE_PATH directory "${CMAKE_SOURCE_DIR}" "${directory}")
    string(APPEND folders "${library} ${directory}/\n")
    get_target_property(files ${library} SOURCES)
    foreach(source IN LISTS files)
      if(source AND NOT source MATCHES "^\\$<")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_SOURCE_DIR}/${directory}" NORMALIZE OUTPUT_VARIABLE source)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${source}" NORMALIZE inside)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${source}" NORMALIZE generated)
        if(inside AND NOT generated)
          file(RELATIVE_PATH source "${CMAKE_SOURCE_DIR}" "${source}")
          string(APPEND sources "${library} ${source}\n")
        endif()
      endif()
    endforeach()
  endforeach()
  set(graph "${CMAKE_BINARY_DIR}/library-links.txt")
  file(WRITE "${graph}" "${links}")
  file(WRITE "${CMAKE_BINARY_DIR}/library-folders.txt" "${folders}")
  file(WRITE "${CMAKE_BINARY_DIR}/library-sources.txt" "${sources}")
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/libraries/cycles.py" "${graph}"
    RESULT_VARIABLE failed OUTPUT_VARIABLE said OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "${said}")
  endif()
  set(check "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/libraries/layers.py"
    "${CMAKE_SOURCE_DIR}/cmake/libraries/layers.txt" "${CMAKE_BINARY_DIR}/library-folders.txt" "${graph}")
  execute_process(COMMAND ${check}
    RESULT_VARIABLE failed OUTPUT_VARIABLE said OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "${said}")
  endif()
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/cmake/libraries/layers.txt" "${CMAKE_SOURCE_DIR}/cmake/libraries/layers.py")
  # The includes change with the sources, without a new configuration: the
  # build checks them again whenever one of the libraries' sources changes.
  set(all_sources "")
  string(REGEX MATCHALL "[^\n]+" lines "${sources}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^ ]+ " "${CMAKE_SOURCE_DIR}/" source "${line}")
    list(APPEND all_sources "${source}")
  endforeach()
  add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/library-layers.checked"
    COMMAND ${check} --includes "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/library-sources.txt"
    COMMAND "${CMAKE_COMMAND}" -E touch "${CMAKE_BINARY_DIR}/library-layers.checked"
    DEPENDS ${all_sources} "${CMAKE_SOURCE_DIR}/cmake/libraries/layers.py" "${CMAKE_SOURCE_DIR}/cmake/libraries/layers.txt"
    COMMENT "Checking that no library includes a header of a layer above its own"
    VERBATIM)
  add_custom_target(library_layers ALL DEPENDS "${CMAKE_BINARY_DIR}/library-layers.checked")
  # The rules of objects that live on one queue (cmake/checks/sequences.py,
  # with the claims not yet checked in cmake/checks/unchecked-queue-claims.txt),
  # checked again whenever a source changes.
  add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/queue-rules.checked"
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/checks/sequences.py" "${CMAKE_SOURCE_DIR}"
            "${CMAKE_BINARY_DIR}/library-sources.txt" --unchecked "${CMAKE_SOURCE_DIR}/cmake/checks/unchecked-queue-claims.txt"
    COMMAND "${CMAKE_COMMAND}" -E touch "${CMAKE_BINARY_DIR}/queue-rules.checked"
    DEPENDS ${all_sources} "${CMAKE_SOURCE_DIR}/cmake/checks/sequences.py"
            "${CMAKE_SOURCE_DIR}/cmake/checks/unchecked-queue-claims.txt"
    COMMENT "Checking that each weak-pointer factory is its owner's last member and each queue's claim is checked"
    VERBATIM)
  add_custom_target(queue_rules ALL DEPENDS "${CMAKE_BINARY_DIR}/queue-rules.checked")
endfunction()
