# SPDX-License-Identifier: BSD-2-Clause
# cmake -DSOURCE=... -DOUT=... -DVORNAK=... -DGROFF=... -DFIGURES=... -DVERSION=... -DMAKERS=...
#       -DMAINTAINER=... -DPRIMARY_SITE=... -P DosDocuments.cmake
# The texts of the DOS ZIP, as DOS reads them: OUT/DOC/VORNAK/ holds the documents of
# cmake/dos-documents.cmake, each made by its rule below, and OUT/APPINFO/VORNAK.LSM the
# package's entry for DOS package tools. Every line of them ends in CR LF, converted by a Linux
# build of vornak itself (VORNAK). FIGURES is the directory of the programs' .figures files
# (cmake/dos-segment-check.cmake), whose sizes README.TXT states.
include("${CMAKE_CURRENT_LIST_DIR}/dos-documents.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/ArchiveText.cmake")
set(doc "${OUT}/DOC/VORNAK")
set(appinfo "${OUT}/APPINFO")
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${doc}" "${appinfo}")

# VORNAK_BYTES and QUIBEN_BYTES, the files' sizes; VORNAK_KB and QUIBEN_KB, the memory each
# needs in whole KB, rounded up.
foreach(program VORNAK QUIBEN)
  file(READ "${FIGURES}/${program}.COM.figures" figures)
  if(NOT figures MATCHES "^([0-9]+) ([0-9]+) ")
    message(FATAL_ERROR "${FIGURES}/${program}.COM.figures: no figures")
  endif()
  set(${program}_BYTES ${CMAKE_MATCH_1})
  math(EXPR ${program}_KB "(${CMAKE_MATCH_2} + 1023) / 1024")
endforeach()

foreach(document IN LISTS TOOLS_DOS_DOCUMENTS)
  if(document STREQUAL "README.TXT")
    file(READ "${SOURCE}/packaging/dos/README.TXT" text)
    foreach(name VERSION VORNAK_BYTES VORNAK_KB QUIBEN_BYTES QUIBEN_KB)
      string(REPLACE "@${name}@" "${${name}}" text "${text}")
    endforeach()
    file(WRITE "${doc}/README.TXT" "${text}")
  elseif(document STREQUAL "VORNAK.TXT" OR document STREQUAL "QUIBEN.TXT")
    # The manual page's DOS text (host dos), made as the Windows ZIP's pages are.
    string(REGEX REPLACE "\\.TXT$" "" page "${document}")
    string(TOLOWER "${page}" page)
    tools_manual_page_text("${GROFF}" "${SOURCE}" ${page} dos "${doc}/${document}")
  elseif(document STREQUAL "CHANGES.TXT")
    execute_process(COMMAND awk -f "${SOURCE}/cmake/markdown_text.awk"
                            -f "${SOURCE}/cmake/changelog_text.awk" "${SOURCE}/CHANGELOG.md"
                    OUTPUT_FILE "${doc}/CHANGES.TXT" COMMAND_ERROR_IS_FATAL ANY)
  elseif(document STREQUAL "LICENSE.TXT")
    file(COPY_FILE "${SOURCE}/LICENSE" "${doc}/LICENSE.TXT")
  else()
    message(FATAL_ERROR "No rule makes the DOS document ${document} (cmake/DosDocuments.cmake)")
  endif()
endforeach()

# The LSM: Entered-date is the date of the change log's newest entry, the licence's name its
# first line.
file(STRINGS "${SOURCE}/CHANGELOG.md" newest REGEX "^## " LIMIT_COUNT 1)
if(NOT newest MATCHES "^## [^ ]+ - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
  message(FATAL_ERROR "CHANGELOG.md: the newest entry's heading is not \"## VERSION - YYYY-MM-DD\"")
endif()
set(ENTERED_DATE ${CMAKE_MATCH_1})
file(STRINGS "${SOURCE}/LICENSE" COPYING_POLICY LIMIT_COUNT 1)
configure_file("${SOURCE}/packaging/dos/VORNAK.LSM" "${appinfo}/VORNAK.LSM" @ONLY)

tools_crlf_text("${VORNAK}" "${appinfo}/VORNAK.LSM")
foreach(document IN LISTS TOOLS_DOS_DOCUMENTS)
  tools_crlf_text("${VORNAK}" "${doc}/${document}")
endforeach()
