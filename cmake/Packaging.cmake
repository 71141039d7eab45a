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

# A distributor who ships the package sets a Maintainer that reaches them; the default names
# the project's makers, and its address says plainly that it reaches nobody.
set(TOOLS_PACKAGE_MAINTAINER "The makers of Vornak and Quiben <makers@vornak-quiben.invalid>"
    CACHE STRING "Maintainer field of the Debian package: a name and an address in <>")

# The package's name and version come from project(); nothing here repeats them.
set(CPACK_PACKAGE_VENDOR "the makers of Vornak and Quiben")
set(CPACK_PACKAGE_CONTACT "${TOOLS_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "vornak rewrites a text file in place so that every line ends in CR LF, the
line end of DOS and Windows, optionally splicing a second file before, after or
around the converted text. quiben copies the file description embedded between
@BEGIN_FILE_ID.DIZ and @END in a text file into FILE_ID.DIZ.")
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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOOLS_PACKAGE_MAINTAINER}")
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
