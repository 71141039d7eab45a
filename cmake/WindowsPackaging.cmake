# SPDX-License-Identifier: BSD-2-Clause
# The Windows ZIP: both programs at its top with the documents a Windows user reads, each with
# CR LF line ends: README.txt (the Windows README), LICENSE.txt, CHANGELOG.txt and the manual
# pages as text (vornak.txt, quiben.txt), and FILE_ID.DIZ. Included instead of Packaging.cmake, before the
# programs' directories, whose install rules use the GNUInstallDirs variables set here; it also
# gives both programs their version resource (cmake/version.rc.in).

include(GNUInstallDirs)
include(ExternalProject)
set(CMAKE_INSTALL_BINDIR .)
enable_language(RC)

# The makers and the copyright line as LICENSE states them, for the version resource.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TOOLS_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+, " "" TOOLS_MAKERS "${TOOLS_COPYRIGHT}")
set(TOOLS_DESCRIPTION_vornak "Rewrites a text file so that every line ends in CR LF")
set(TOOLS_DESCRIPTION_quiben "Copies the description embedded in a text file into FILE_ID.DIZ")

# The documents are converted by vornak itself, built for the machine that builds the ZIP, and
# FILE_ID.DIZ is made by the quiben built beside it (cmake/FileId.cmake).
ExternalProject_Add(native_vornak
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/native
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTOOLS_BUILD_TESTS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target vornak quiben
  BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/native/converter/vornak
                   ${CMAKE_BINARY_DIR}/native/extractor/quiben
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
include(${CMAKE_CURRENT_LIST_DIR}/FileId.cmake)
tools_file_id(${CMAKE_BINARY_DIR}/native/extractor/quiben native_vornak)
install(FILES ${TOOLS_FILE_ID} DESTINATION .)
find_program(TOOLS_GROFF groff REQUIRED)
set(documents_dir ${CMAKE_BINARY_DIR}/zip-documents)
set(documents README.txt LICENSE.txt CHANGELOG.txt vornak.txt quiben.txt)
list(TRANSFORM documents PREPEND ${documents_dir}/ OUTPUT_VARIABLE document_files)
add_custom_command(
  OUTPUT ${document_files}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT=${documents_dir}
          -DREADME=${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
          -DVORNAK=${CMAKE_BINARY_DIR}/native/converter/vornak -DGROFF=${TOOLS_GROFF}
          -DPROJECT_VERSION=${PROJECT_VERSION}
          -P ${CMAKE_CURRENT_LIST_DIR}/WindowsDocuments.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/WindowsDocuments.cmake
          ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/man/vornak.1
          ${PROJECT_SOURCE_DIR}/man/quiben.1 native_vornak
  COMMENT "Documents of the Windows ZIP, with CR LF line ends")
add_custom_target(zip_documents ALL DEPENDS ${document_files})
install(FILES ${document_files} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_VENDOR "${TOOLS_MAKERS}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

include(CPack)
