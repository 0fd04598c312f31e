# The resources of residuo.exe (packaging/windows): the manifest and the version information,
# made from the project's version and from LICENSE, whose first line names the licence and
# whose copyright line names the holder. Sets RESIDUO_WINDOWS_RESOURCES to the .rc to compile.
enable_language(RC)

set(residuo_licence_file ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${residuo_licence_file})
file(STRINGS ${residuo_licence_file} residuo_licence_lines)
list(GET residuo_licence_lines 0 RESIDUO_LICENCE_NAME)
set(RESIDUO_COPYRIGHT "")
foreach(line IN LISTS residuo_licence_lines)
  if(line MATCHES "^Copyright \\(c\\) (([0-9]+) (.+))$")
    set(RESIDUO_COPYRIGHT "${CMAKE_MATCH_1}")
    set(RESIDUO_COPYRIGHT_HOLDER "${CMAKE_MATCH_3}")
    break()
  endif()
endforeach()
if(RESIDUO_COPYRIGHT STREQUAL "")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\"")
endif()

# Windows writes versions as four numbers: the project's three and a 0.
set(RESIDUO_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
string(REPLACE "." "," RESIDUO_VERSION_COMMAS "${RESIDUO_FILE_VERSION}")

set(RESIDUO_MANIFEST ${PROJECT_BINARY_DIR}/residuo.exe.manifest)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/residuo.exe.manifest.in ${RESIDUO_MANIFEST}
               @ONLY)
set(RESIDUO_WINDOWS_RESOURCES ${PROJECT_BINARY_DIR}/residuo.rc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/residuo.rc.in ${RESIDUO_WINDOWS_RESOURCES}
               @ONLY)
# windres reads the manifest when it compiles the .rc: a changed manifest compiles it again.
set_source_files_properties(${RESIDUO_WINDOWS_RESOURCES} PROPERTIES OBJECT_DEPENDS
                                                                    ${RESIDUO_MANIFEST})
