# Installation and the Debian package.
#
# `cmake --install` puts the program in bin/, its manual page in share/man/man1/ and, in
# share/doc/residuo/, the licence as a machine-readable copyright file and the changelog; that
# is the whole installed tree (component `runtime`). CPack packs the same tree into a Debian
# package whose dependencies dpkg-shlibdeps reads off the binary: libc, the C++ runtime and
# ncurses. The test libraries (GoogleTest, GMP, libvterm) are never linked into residuo, so
# they cannot turn up there.
include(GNUInstallDirs)

install(TARGETS residuo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# Installs a file compressed, as Debian does it: gzip -9n keeps neither the file name nor the
# time stamp, so the same file always gives the same bytes. Without gzip, the file as it is.
find_program(RESIDUO_GZIP gzip)
function(residuo_install_compressed source destination)
  get_filename_component(name ${source} NAME)
  if(NOT RESIDUO_GZIP)
    install(FILES ${source} DESTINATION ${destination} COMPONENT runtime)
    return()
  endif()
  set(compressed ${PROJECT_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/compressed
    COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" sh ${RESIDUO_GZIP} ${source} ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "residuo_compressed_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination} COMPONENT runtime)
endfunction()

residuo_install_compressed(${PROJECT_SOURCE_DIR}/man/residuo.1 ${CMAKE_INSTALL_MANDIR}/man1)

# The changelog in Debian's format; its newest entry must be the version being built, or the
# package would describe another release.
set(residuo_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${residuo_changelog}
                                                               ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${residuo_changelog} residuo_changelog_top LIMIT_COUNT 1)
if(NOT residuo_changelog_top MATCHES "^residuo \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${residuo_changelog_top}\": its newest "
                      "entry must be version ${PROJECT_VERSION}, the project's version")
endif()
residuo_install_compressed(${residuo_changelog} ${CMAKE_INSTALL_DOCDIR})

# The licence as a machine-readable copyright file (Debian's copyright format 1.0), made from
# LICENSE: its copyright line, then its text as the licence's paragraphs.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE residuo_licence)
if(NOT residuo_licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\" followed by the licence")
endif()
set(residuo_copyright_holder "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" residuo_licence_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " residuo_licence_text " ${residuo_licence_text}")
file(
  WRITE ${PROJECT_BINARY_DIR}/doc/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: residuo

Files: *
Copyright: ${residuo_copyright_holder}
License: Expat
${residuo_licence_text}
")
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT runtime)

# ---- the Debian package (script/package runs it) ---------------------------------------------

set(RESIDUO_MAINTAINER "residuo maintainers <residuo@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME residuo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "residuo")
set(CPACK_PACKAGE_CONTACT "${RESIDUO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "residue of x^q mod p for integers of up to 255 digits")
set(CPACK_PACKAGE_DESCRIPTION
    "residuo is an interactive calculator for one question: the residue of
x raised to the power q, modulo p, for integers of up to 255 decimal
digits. It asks for x, q and p on an 80x25 colour text screen, checks
each entry, computes x^q mod p exactly with its own multi-precision
arithmetic and shows the residue, its number of digits and the time the
computation took. The dialogue is in Italian.

With standard input or output redirected it reads its keys from standard
input and writes the screen's history to standard output as plain text,
so that scripts can drive it too.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Only the runtime component goes into the package, whatever else a build may install.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};runtime;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RESIDUO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
find_program(RESIDUO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(RESIDUO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # What dpkg-shlibdeps gives on Debian 12 for a binary linked with ncursesw.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libncursesw6 (>= 6), libstdc++6 (>= 11), libtinfo6 (>= 6)"
  )
endif()

include(CPack)
