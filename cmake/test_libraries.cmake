# Whether the tests are built, and the libraries they need: GoogleTest, GMP (the oracle) and
# libvterm (the terminal the end-to-end tests read). The program itself needs none of them.
#   RESIDUO_TESTS=AUTO (the default)  the tests when all three are there; otherwise one line
#                                     names what is missing and only the program is built;
#   RESIDUO_TESTS=ON                  the tests, or a configure error naming what is missing;
#   RESIDUO_TESTS=OFF                 no tests.
# RESIDUO_BUILD_TESTS is the outcome.
set(RESIDUO_TESTS AUTO CACHE STRING "Build the tests: AUTO (when their libraries are there), ON or OFF")
set_property(CACHE RESIDUO_TESTS PROPERTY STRINGS AUTO ON OFF)

set(RESIDUO_BUILD_TESTS OFF)
if(RESIDUO_TESTS STREQUAL "AUTO" OR RESIDUO_TESTS)
  find_package(GTest QUIET)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(GMP QUIET IMPORTED_TARGET gmp)
    pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
  endif()
  set(residuo_missing)
  if(NOT GTest_FOUND)
    list(APPEND residuo_missing "GoogleTest (libgtest-dev)")
  endif()
  if(NOT GMP_FOUND)
    list(APPEND residuo_missing "GMP (libgmp-dev)")
  endif()
  if(NOT VTERM_FOUND)
    list(APPEND residuo_missing "libvterm (libvterm-dev)")
  endif()
  list(JOIN residuo_missing ", " residuo_missing_text)
  if(NOT residuo_missing)
    set(RESIDUO_BUILD_TESTS ON)
  elseif(RESIDUO_TESTS STREQUAL "AUTO")
    message(STATUS "residuo: tests not built, missing ${residuo_missing_text} (script/bootstrap installs them)")
  else()
    message(FATAL_ERROR "RESIDUO_TESTS=ON, but the tests need ${residuo_missing_text} (script/bootstrap installs them)")
  endif()
endif()
