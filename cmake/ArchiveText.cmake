# SPDX-License-Identifier: BSD-2-Clause
# What the scripts that make the Windows and the DOS archives' documents share: a manual page as
# a host's plain text, and the CR LF line ends of each document.

# The manual page man/PAGE.1 as the plain text of one host's archive, written to OUTPUT: the
# page's blocks for HOST (windows, dos), without hyphenation, in plain ASCII without overstrikes
# or colours (grotty -c -b -u -o). A groff warning, such as for a character that ASCII lacks,
# fails.
function(tools_manual_page_text groff source page host output)
  execute_process(COMMAND "${groff}" -man -Tascii -ww -dhost=${host} -rHY=0 -P-c -P-b -P-u -P-o
                          "${source}/man/${page}.1"
                  OUTPUT_FILE "${output}" ERROR_VARIABLE warnings
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff warns about man/${page}.1 for ${host}:\n${warnings}")
  endif()
endfunction()

# Gives the document at PATH CR LF line ends with the given vornak (the Linux build's own),
# run in the document's directory on its bare name; any status or message from it fails.
function(tools_crlf_text vornak path)
  get_filename_component(directory "${path}" DIRECTORY)
  get_filename_component(name "${path}" NAME)
  execute_process(COMMAND "${vornak}" ${name} WORKING_DIRECTORY "${directory}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT status EQUAL 0 OR NOT said STREQUAL "")
    message(FATAL_ERROR "vornak ${name}: status ${status}: ${said}")
  endif()
endfunction()
