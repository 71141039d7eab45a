# SPDX-License-Identifier: BSD-2-Clause
# The DOS ZIP, VORNAK.ZIP, laid out as DOS users and DOS package tools expect it, every name 8.3
# and every text in CR LF:
#   BIN\VORNAK.COM, BIN\QUIBEN.COM      the programs
#   DOC\VORNAK\                         the documents of cmake/dos-documents.cmake
#   APPINFO\VORNAK.LSM                  the package's entry for DOS package tools
#   FILE_ID.DIZ                         the description for a BBS file list (cmake/FileId.cmake)
# The texts are made at build time (cmake/DosDocuments.cmake) with vornak and quiben built for
# the build machine. The programs' own install rules put their ELF files into bin/; only the
# "dos" component goes into the ZIP.
include(GNUInstallDirs)
include(ExternalProject)
include(${CMAKE_CURRENT_LIST_DIR}/dos-documents.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FileId.cmake)

# The LSM's fields that name people and places, from LICENSE and, as the Debian package's
# Maintainer does, from whoever distributes the package.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+, " "" makers "${copyright}")
# A field's value starts with a capital.
string(SUBSTRING "${makers}" 0 1 initial)
string(SUBSTRING "${makers}" 1 -1 rest)
string(TOUPPER "${initial}" initial)
set(TOOLS_MAKERS "${initial}${rest}")
set(TOOLS_PACKAGE_MAINTAINER "The makers of Vornak and Quiben <makers@vornak-quiben.invalid>"
    CACHE STRING "Maintained-by field of the DOS package's LSM: a name and an address in <>")
set(TOOLS_PRIMARY_SITE "https://vornak-quiben.invalid/"
    CACHE STRING "Primary-site field of the DOS package's LSM: where the package is published")

set(native_dir ${CMAKE_BINARY_DIR}/native)
ExternalProject_Add(native_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${native_dir}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTOOLS_BUILD_TESTS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target vornak quiben
  BUILD_BYPRODUCTS ${native_dir}/converter/vornak ${native_dir}/extractor/quiben
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
tools_file_id(${native_dir}/extractor/quiben native_tools)

find_program(TOOLS_GROFF groff REQUIRED)
set(texts_dir ${CMAKE_BINARY_DIR}/dos-texts)
set(document_files ${TOOLS_DOS_DOCUMENTS})
list(TRANSFORM document_files PREPEND ${texts_dir}/DOC/VORNAK/)
set(lsm ${texts_dir}/APPINFO/VORNAK.LSM)
add_custom_command(
  OUTPUT ${document_files} ${lsm}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT=${texts_dir}
          -DVORNAK=${native_dir}/converter/vornak -DGROFF=${TOOLS_GROFF} -DFIGURES=${CMAKE_BINARY_DIR}
          -DVERSION=${PROJECT_VERSION}
          "-DMAKERS=${TOOLS_MAKERS}" "-DMAINTAINER=${TOOLS_PACKAGE_MAINTAINER}"
          "-DPRIMARY_SITE=${TOOLS_PRIMARY_SITE}"
          -P ${CMAKE_CURRENT_LIST_DIR}/DosDocuments.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/DosDocuments.cmake ${CMAKE_CURRENT_LIST_DIR}/ArchiveText.cmake
          ${CMAKE_CURRENT_LIST_DIR}/dos-documents.cmake
          ${CMAKE_CURRENT_LIST_DIR}/markdown_text.awk ${CMAKE_CURRENT_LIST_DIR}/changelog_text.awk
          ${PROJECT_SOURCE_DIR}/packaging/dos/README.TXT ${PROJECT_SOURCE_DIR}/packaging/dos/VORNAK.LSM
          ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          ${PROJECT_SOURCE_DIR}/man/vornak.1 ${PROJECT_SOURCE_DIR}/man/quiben.1
          ${CMAKE_BINARY_DIR}/VORNAK.COM.figures ${CMAKE_BINARY_DIR}/QUIBEN.COM.figures native_tools
  COMMENT "Texts of the DOS ZIP, with CR LF line ends"
  VERBATIM)
add_custom_target(dos_texts ALL DEPENDS ${document_files} ${lsm})

install(FILES ${PROJECT_BINARY_DIR}/VORNAK.COM ${PROJECT_BINARY_DIR}/QUIBEN.COM DESTINATION BIN
        COMPONENT dos)
install(FILES ${document_files} DESTINATION DOC/VORNAK COMPONENT dos)
install(FILES ${lsm} DESTINATION APPINFO COMPONENT dos)
install(FILES ${TOOLS_FILE_ID} DESTINATION . COMPONENT dos)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME VORNAK)
set(CPACK_ARCHIVE_FILE_EXTENSION ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL dos)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
