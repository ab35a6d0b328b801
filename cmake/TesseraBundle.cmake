# tessera_bundle(<target> NAME <Name> IDENTIFIER <id> VERSION <v> SHORT_VERSION <v>
#                [EXTENSION app|framework|xpc] [RESOURCES files...] [INFO_KEYS key value ...])
#
# Lays the target out as a bundle in the build tree, the way platform::Bundle
# reads it:
#   ${CMAKE_BINARY_DIR}/bundles/<Name>.<ext>/Contents/Info.plist
#   ${CMAKE_BINARY_DIR}/bundles/<Name>.<ext>/Contents/MacOS/<target's file>
#   ${CMAKE_BINARY_DIR}/bundles/<Name>.<ext>/Contents/Resources/<resources>
# A resource inside a folder "<language>.lproj" keeps that folder. An INFO_KEYS
# value is a string, unless it starts with "<": then it is taken as the XML of a
# property-list value as it stands ("<integer>20</integer>", "<array>...</array>").

function(_tessera_plist_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_tessera_plist_entry out key value)
  _tessera_plist_escape(key "${key}")
  if(value MATCHES "^<")
    set(element "${value}")
  else()
    _tessera_plist_escape(value "${value}")
    set(element "<string>${value}</string>")
  endif()
  set(${out} "\t<key>${key}</key>\n\t${element}\n" PARENT_SCOPE)
endfunction()

function(tessera_bundle target)
  cmake_parse_arguments(ARG "" "NAME;IDENTIFIER;VERSION;SHORT_VERSION;EXTENSION" "RESOURCES;INFO_KEYS" ${ARGN})
  foreach(required NAME IDENTIFIER VERSION SHORT_VERSION)
    if(NOT ARG_${required})
      message(FATAL_ERROR "tessera_bundle(${target}): ${required} is required")
    endif()
  endforeach()
  if(NOT ARG_EXTENSION)
    set(ARG_EXTENSION app)
  endif()
  set(package_types_app APPL)
  set(package_types_framework FMWK)
  set(package_types_xpc "XPC!")
  if(NOT DEFINED package_types_${ARG_EXTENSION})
    message(FATAL_ERROR "tessera_bundle(${target}): EXTENSION must be app, framework or xpc")
  endif()
  list(LENGTH ARG_INFO_KEYS info_length)
  math(EXPR odd "${info_length} % 2")
  if(odd)
    message(FATAL_ERROR "tessera_bundle(${target}): INFO_KEYS takes key value pairs")
  endif()

  set(contents "${CMAKE_BINARY_DIR}/bundles/${ARG_NAME}.${ARG_EXTENSION}/Contents")
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${contents}/MacOS"
    LIBRARY_OUTPUT_DIRECTORY "${contents}/MacOS")
  if(ARG_EXTENSION STREQUAL "framework")
    # CMake takes a library inside "<Name>.framework" for a platform framework
    # and gives its users the wrong run path; name the library's folder.
    target_link_options(${target} INTERFACE "LINKER:-rpath,${contents}/MacOS")
  endif()

  # The file name is known at generation time only, and must not be escaped.
  set(entries "\t<key>CFBundleExecutable</key>\n\t<string>$<TARGET_FILE_NAME:${target}></string>\n")
  foreach(pair
      "CFBundleIdentifier;${ARG_IDENTIFIER}"
      "CFBundleInfoDictionaryVersion;6.0"
      "CFBundleName;${ARG_NAME}"
      "CFBundlePackageType;${package_types_${ARG_EXTENSION}}"
      "CFBundleShortVersionString;${ARG_SHORT_VERSION}"
      "CFBundleVersion;${ARG_VERSION}")
    list(GET pair 0 key)
    list(GET pair 1 value)
    _tessera_plist_entry(entry "${key}" "${value}")
    string(APPEND entries "${entry}")
  endforeach()
  if(info_length GREATER 0)
    math(EXPR last "${info_length} - 1")
    foreach(index RANGE 0 ${last} 2)
      math(EXPR value_index "${index} + 1")
      list(GET ARG_INFO_KEYS ${index} key)
      list(GET ARG_INFO_KEYS ${value_index} value)
      _tessera_plist_entry(entry "${key}" "${value}")
      string(APPEND entries "${entry}")
    endforeach()
  endif()
  file(GENERATE OUTPUT "${contents}/Info.plist" CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<plist version=\"1.0\">
<dict>
${entries}</dict>
</plist>
")

  set(copied "")
  foreach(resource IN LISTS ARG_RESOURCES)
    get_filename_component(source "${resource}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(name "${source}" NAME)
    get_filename_component(folder "${source}" DIRECTORY)
    get_filename_component(folder_name "${folder}" NAME)
    set(destination "${contents}/Resources")
    if(folder_name MATCHES "\\.lproj$")
      string(APPEND destination "/${folder_name}")
    endif()
    add_custom_command(
      OUTPUT "${destination}/${name}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${destination}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${destination}/${name}"
      DEPENDS "${source}"
      COMMENT "Copying ${name} into ${ARG_NAME}.${ARG_EXTENSION}"
      VERBATIM)
    list(APPEND copied "${destination}/${name}")
  endforeach()
  if(copied)
    add_custom_target(${target}_bundle_resources DEPENDS ${copied})
    add_dependencies(${target} ${target}_bundle_resources)
  endif()
endfunction()
