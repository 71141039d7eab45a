# SPDX-License-Identifier: BSD-2-Clause
# Installation, the Debian package and the release archive. Included before the programs'
# directories, whose install rules use the GNUInstallDirs variables set here.
#
# The two archives carry different builds of the same sources (README, "Installing"):
# - the Debian package (cpack -G DEB) a dynamically linked, hardened build, such as the ci
#   preset's, with Depends worked out by dpkg-shlibdeps;
# - the release archive (cpack -G TGZ) the release preset's statically linked programs, which
#   run on any x86-64 Linux whatever its libraries.
# cmake/PackageKind.cmake refuses to put a build into the archive it does not belong in.

include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/Hardening.cmake)

install(FILES ${PROJECT_SOURCE_DIR}/man/vornak.1 ${PROJECT_SOURCE_DIR}/man/quiben.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's Maintainer and Description are written once, in debian/control, which the
# source package needs as it is; this package takes them from there. Whoever ships this one
# may also give a Maintainer at configure time; empty, it is debian/control's.
set(control_file ${PROJECT_SOURCE_DIR}/debian/control)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${control_file})
file(READ ${control_file} control)
if(NOT control MATCHES "(^|\n)Maintainer: ([^\n]+)")
  message(FATAL_ERROR "${control_file} has no Maintainer field")
endif()
set(control_maintainer "${CMAKE_MATCH_2}")
# The Description's first line is the summary; each line after it starts with a space, which
# CPack adds again.
if(NOT control MATCHES "\nDescription: ([^\n]+)((\n [^\n]*)+)")
  message(FATAL_ERROR "${control_file} has no Description field with a long description")
endif()
set(control_summary "${CMAKE_MATCH_1}")
string(REPLACE "\n " "\n" control_description "${CMAKE_MATCH_2}")
string(SUBSTRING "${control_description}" 1 -1 control_description)

set(TOOLS_PACKAGE_MAINTAINER "" CACHE STRING
    "Maintainer of the Debian package, a name and an address in <>; empty: debian/control's")
if(TOOLS_PACKAGE_MAINTAINER)
  set(maintainer "${TOOLS_PACKAGE_MAINTAINER}")
else()
  set(maintainer "${control_maintainer}")
endif()

# The package's name and version come from project(); nothing here repeats them.
set(CPACK_PACKAGE_VENDOR "the makers of Vornak and Quiben")
set(CPACK_PACKAGE_CONTACT "${maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${control_summary}")
set(CPACK_PACKAGE_DESCRIPTION "${control_description}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
# Plain `cpack` makes the archive the build belongs in: support/CMakeLists.txt links Release
# builds statically.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the libraries the programs link and writes Depends from them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The release archive's FILE_ID.DIZ, made by this build's own quiben; the staging script puts it
# at the archive's top. The Debian package and cmake --install leave it out: they install into a
# system's directories, where a file list's description has no place.
include(${CMAKE_CURRENT_LIST_DIR}/FileId.cmake)
tools_file_id($<TARGET_FILE:quiben> quiben)
set(CPACK_TOOLS_FILE_ID "${TOOLS_FILE_ID}")

# Read by CPack first for each archive, to refuse the wrong kind of build, and run on the staged
# files of each archive before it is made (see those files). CPack hands only CPACK_* variables
# on to them.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageKind.cmake)
set(CPACK_TOOLS_PROGRAM_FILES ${PROJECT_BINARY_DIR}/converter/vornak
                              ${PROJECT_BINARY_DIR}/extractor/quiben)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStaging.cmake)
set(CPACK_TOOLS_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_TOOLS_PROGRAMS vornak quiben)
set(CPACK_TOOLS_BINDIR "${CMAKE_INSTALL_BINDIR}")
set(CPACK_TOOLS_MANDIR "${CMAKE_INSTALL_MANDIR}")
set(CPACK_TOOLS_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_TOOLS_STRIP "${CMAKE_STRIP}")
set(CPACK_TOOLS_READELF "${CMAKE_READELF}")

include(CPack)
