# SPDX-License-Identifier: BSD-2-Clause
# The DOS ZIP: both programs, README.TXT for DOS users and the licence as LICENSE.TXT, all in
# 8.3 names with CR LF line ends, at the top of the archive.
# The programs' own install rules put their ELF files into bin/; only the "dos" component goes
# into the ZIP.
include(GNUInstallDirs)

set(dos_text_dir ${PROJECT_BINARY_DIR}/dos-text)
# A text file as DOS reads it: every line ended by CR LF.
function(dos_text_file source target)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${dos_text_dir}/${target} "${text}")
  install(FILES ${dos_text_dir}/${target} DESTINATION . COMPONENT dos)
endfunction()
dos_text_file(${PROJECT_SOURCE_DIR}/packaging/dos/README.TXT README.TXT)
dos_text_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.TXT)
install(FILES ${PROJECT_BINARY_DIR}/VORNAK.COM ${PROJECT_BINARY_DIR}/QUIBEN.COM DESTINATION .
        COMPONENT dos)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-dos")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL dos)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
