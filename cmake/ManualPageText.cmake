# SPDX-License-Identifier: BSD-2-Clause
# The manual page man/PAGE.1 as the plain text of one host's archive, written to OUTPUT: the
# page's blocks for HOST (windows, dos), without hyphenation, in plain ASCII without overstrikes
# or colours (grotty -c -b -u -o). A groff warning, such as for a character that ASCII lacks,
# fails. Included by the scripts that make the Windows and the DOS documents.
function(tools_manual_page_text groff source page host output)
  execute_process(COMMAND "${groff}" -man -Tascii -ww -dhost=${host} -rHY=0 -P-c -P-b -P-u -P-o
                          "${source}/man/${page}.1"
                  OUTPUT_FILE "${output}" ERROR_VARIABLE warnings
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff warns about man/${page}.1 for ${host}:\n${warnings}")
  endif()
endfunction()
