# Installation and the Debian package.
#
# `cmake --install` puts the program in bin/ and its manual page in share/man/man1/; that is
# the whole installed tree (component `runtime`). CPack packs the same tree into a Debian
# package whose dependencies dpkg-shlibdeps reads off the binary: libc, the C++ runtime and
# ncurses. The test libraries (GoogleTest, GMP, libvterm) are never linked into residuo, so
# they cannot turn up there.
include(GNUInstallDirs)

install(TARGETS residuo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# The manual page is installed compressed, as Debian does it: gzip -9n keeps neither the file
# name nor the time stamp, so the same page always gives the same bytes.
set(residuo_manpage ${PROJECT_SOURCE_DIR}/man/residuo.1)
find_program(RESIDUO_GZIP gzip)
if(RESIDUO_GZIP)
  set(residuo_manpage_gz ${PROJECT_BINARY_DIR}/man/residuo.1.gz)
  add_custom_command(
    OUTPUT ${residuo_manpage_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" sh ${RESIDUO_GZIP} ${residuo_manpage}
            ${residuo_manpage_gz}
    DEPENDS ${residuo_manpage}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(residuo_manpage ALL DEPENDS ${residuo_manpage_gz})
  install(FILES ${residuo_manpage_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
else()
  install(FILES ${residuo_manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endif()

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
