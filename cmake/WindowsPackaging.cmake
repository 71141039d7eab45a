# SPDX-License-Identifier: BSD-2-Clause
# The Windows ZIP: both programs in its one folder with the documents a Windows user reads, each
# in plain ASCII with CR LF line ends: README.txt (the Windows README), LICENSE.txt,
# CHANGELOG.txt and the manual pages' Windows text (vornak.txt, quiben.txt); and FILE_ID.DIZ at
# the top, beside the folder, where a bulletin board's upload processor looks. Included instead
# of Packaging.cmake, before the programs' directories, whose install rules use the
# GNUInstallDirs variables set here; it also sets what cmake/Programs.cmake gives both programs:
# their version resource and manifest (cmake/version.rc.in) and the oldest Windows in their
# header.

include(GNUInstallDirs)
include(ExternalProject)
set(CMAKE_INSTALL_BINDIR .)
enable_language(RC)

# The makers and the copyright line as LICENSE states them, for the version resource.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TOOLS_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+, " "" TOOLS_MAKERS "${TOOLS_COPYRIGHT}")
set(TOOLS_DESCRIPTION_vornak "Rewrites a text file so that every line ends in CR LF")
set(TOOLS_DESCRIPTION_quiben "Copies the description embedded in a text file into FILE_ID.DIZ")
# The oldest Windows the programs run on, as the header's operating-system and subsystem versions:
# 6.0, Vista, where the newest of the functions they import came (GetFileInformationByHandleEx,
# SetFileInformationByHandle, GetFinalPathNameByHandleW, CompareStringOrdinal, GetTickCount64;
# `x86_64-w64-mingw32-objdump -p` lists them). README.md and README.txt name it.
set(TOOLS_WINDOWS_MINIMUM 6.0)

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
find_program(TOOLS_GROFF groff REQUIRED)
find_program(TOOLS_AWK awk REQUIRED)
set(documents_dir ${CMAKE_BINARY_DIR}/zip-documents)
set(documents README.txt LICENSE.txt CHANGELOG.txt vornak.txt quiben.txt)
list(TRANSFORM documents PREPEND ${documents_dir}/ OUTPUT_VARIABLE document_files)
add_custom_command(
  OUTPUT ${document_files}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT=${documents_dir}
          -DREADME=${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
          -DVORNAK=${CMAKE_BINARY_DIR}/native/converter/vornak -DGROFF=${TOOLS_GROFF}
          -DAWK=${TOOLS_AWK}
          -DPROJECT_VERSION=${PROJECT_VERSION}
          -P ${CMAKE_CURRENT_LIST_DIR}/WindowsDocuments.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/WindowsDocuments.cmake ${CMAKE_CURRENT_LIST_DIR}/ArchiveText.cmake
          ${CMAKE_CURRENT_LIST_DIR}/markdown_text.awk ${CMAKE_CURRENT_LIST_DIR}/changelog_text.awk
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
# The ZIP's folder is the prefix its files are staged under, not CPack's own top directory, so
# that the staging script (cmake/PackageStaging.cmake) can put FILE_ID.DIZ beside it.
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX "/${CPACK_PACKAGE_FILE_NAME}")
set(CPACK_TOOLS_FILE_ID "${TOOLS_FILE_ID}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStaging.cmake)

include(CPack)
