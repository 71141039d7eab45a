# SPDX-License-Identifier: BSD-2-Clause
# The Windows ZIP: both programs at its top with the README, the licence and the change log.
# Included instead of Packaging.cmake, before the programs' directories, whose install rules use
# the GNUInstallDirs variables set here.

include(GNUInstallDirs)
set(CMAKE_INSTALL_BINDIR .)

foreach(document README.md LICENSE CHANGELOG.md)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${document})
    install(FILES ${PROJECT_SOURCE_DIR}/${document} DESTINATION .)
  endif()
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

include(CPack)
