# SPDX-License-Identifier: BSD-2-Clause
# cmake -DSOURCE=... -DOUT=... -DVORNAK=... -DGROFF=... -P WindowsDocuments.cmake: the documents of
# the Windows ZIP, as a Windows user reads them: the Windows README, the licence, the change log
# and both manual pages as plain text, each with CR LF line ends, converted by the Linux build of
# vornak itself.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
configure_file("${README}" "${OUT}/README.txt" @ONLY)
file(COPY_FILE "${SOURCE}/LICENSE" "${OUT}/LICENSE.txt")
file(COPY_FILE "${SOURCE}/CHANGELOG.md" "${OUT}/CHANGELOG.txt")
foreach(page vornak quiben)
  # Plain text without the terminal's overstrikes or colours (grotty -c -b -u).
  execute_process(COMMAND "${GROFF}" -man -Tascii -P-c -P-b -P-u "${SOURCE}/man/${page}.1"
                  OUTPUT_FILE "${OUT}/${page}.txt" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
foreach(document README.txt LICENSE.txt CHANGELOG.txt vornak.txt quiben.txt)
  execute_process(COMMAND "${VORNAK}" ${document} WORKING_DIRECTORY "${OUT}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT status EQUAL 0 OR NOT said STREQUAL "")
    message(FATAL_ERROR "vornak ${document}: status ${status}: ${said}")
  endif()
endforeach()
