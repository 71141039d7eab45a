# SPDX-License-Identifier: BSD-2-Clause
# cmake -DSOURCE=... -DOUT=... -DREADME=... -DVORNAK=... -DGROFF=... -DAWK=...
#       -P WindowsDocuments.cmake
# The documents of the Windows ZIP, as a Windows user reads them in Notepad: the Windows README,
# the licence, the change log as plain text and both manual pages as plain text about the Windows
# programs, each with CR LF line ends, converted by the Linux build of vornak itself.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
configure_file("${README}" "${OUT}/README.txt" @ONLY)
file(COPY_FILE "${SOURCE}/LICENSE" "${OUT}/LICENSE.txt")
execute_process(COMMAND "${AWK}" -f "${CMAKE_CURRENT_LIST_DIR}/markdown_text.awk"
                        -f "${CMAKE_CURRENT_LIST_DIR}/changelog_text.awk"
                        "${SOURCE}/CHANGELOG.md"
                OUTPUT_FILE "${OUT}/CHANGELOG.txt" COMMAND_ERROR_IS_FATAL ANY)
include("${CMAKE_CURRENT_LIST_DIR}/ArchiveText.cmake")
foreach(page vornak quiben)
  tools_manual_page_text("${GROFF}" "${SOURCE}" ${page} windows "${OUT}/${page}.txt")
endforeach()
foreach(document README.txt LICENSE.txt CHANGELOG.txt vornak.txt quiben.txt)
  tools_crlf_text("${VORNAK}" "${OUT}/${document}")
endforeach()
