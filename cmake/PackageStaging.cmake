# SPDX-License-Identifier: BSD-2-Clause
# CPack runs this on the staged files of each archive, before it makes the archive
# (CPACK_PRE_BUILD_SCRIPTS in cmake/Packaging.cmake, and in cmake/WindowsPackaging.cmake for the
# Windows ZIP):
# - it strips the Linux programs' .comment and .note sections, which plain strip keeps;
# - it opens every directory to all (0755): the staging install makes them after the umask of
#   whoever runs cpack, and a umask such as 077 would otherwise lock them in the archive;
# - for the release archive and the Windows ZIP it puts FILE_ID.DIZ at the archive's top, beside
#   the one folder that holds the rest (the prefix the files are staged under), where a bulletin
#   board's upload processor looks for it;
# - for the Debian package it writes what Debian expects under usr/share: manual pages
#   compressed with gzip -9n, a changelog.gz made from CHANGELOG.md and a machine-readable
#   copyright file made from LICENSE, which take the places of CHANGELOG.md and LICENSE.

string(REGEX REPLACE "/$" "" root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(source "${CPACK_TOOLS_SOURCE_DIR}")

foreach(program IN LISTS CPACK_TOOLS_PROGRAMS)
  set(binary "${root}/${CPACK_TOOLS_BINDIR}/${program}")
  # The compiler's version strings; the package says what it was built with elsewhere.
  execute_process(COMMAND "${CPACK_TOOLS_STRIP}" --remove-section=.comment --remove-section=.note
                          "${binary}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Given a mode that every user may read: a plain copy keeps the one the build's umask gave it.
if(CPACK_GENERATOR STREQUAL "TGZ" OR CPACK_GENERATOR STREQUAL "ZIP")
  file(COPY_FILE "${CPACK_TOOLS_FILE_ID}" "${CPACK_TEMPORARY_DIRECTORY}/FILE_ID.DIZ")
  file(CHMOD "${CPACK_TEMPORARY_DIRECTORY}/FILE_ID.DIZ" PERMISSIONS ${readable})
endif()

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# -n keeps the name and time stamp out of the gzip header, so the same files give the same bytes.
file(GLOB pages "${root}/${CPACK_TOOLS_MANDIR}/man1/*.1")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(doc "${root}/${CPACK_TOOLS_DOCDIR}")
file(REMOVE "${doc}/CHANGELOG.md" "${doc}/LICENSE")
execute_process(
  COMMAND awk -v "package=${CPACK_PACKAGE_NAME}" -v "maintainer=${CPACK_DEBIAN_PACKAGE_MAINTAINER}"
              -f "${source}/cmake/markdown_text.awk" -f "${source}/cmake/debian_changelog.awk"
              "${source}/CHANGELOG.md"
  OUTPUT_FILE "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND gzip -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND awk -v "package=${CPACK_PACKAGE_NAME}" -v license=BSD-2-clause
              -f "${source}/cmake/debian_copyright.awk" "${source}/LICENSE"
  OUTPUT_FILE "${doc}/copyright" COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD "${doc}/changelog.gz" "${doc}/copyright" PERMISSIONS ${readable})
