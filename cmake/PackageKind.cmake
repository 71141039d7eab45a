# SPDX-License-Identifier: BSD-2-Clause
# CPack reads this first for each archive it is asked to make (CPACK_PROJECT_CONFIG_FILE in
# cmake/Packaging.cmake), before it installs anything. It refuses a build that does not belong
# in the archive: the Debian package carries a dynamically linked build, the release archive a
# statically linked one. The programs in the build tree tell which kind this build is. Being
# read for each archive on its own, it also sets what only one archive's layout takes.
#
# Refusing here, and not in the staging script, keeps the refusal the last word of the run:
# after a staging script fails, CPack adds its own lines about compressing the directory. CMake
# 3.25 has no way to end the run quietly, so CPack still adds one line, that it cannot
# initialize the generator.

if(CPACK_GENERATOR STREQUAL "DEB")
  set(wanted dynamically)
  string(CONCAT advice "The Debian package carries a dynamically linked build, such as the ci "
                "preset's: cmake --preset ci && cmake --build --preset ci && cd build/ci && "
                "cpack -G DEB")
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(wanted statically)
  string(CONCAT advice "The release archive carries the release preset's statically linked "
                "programs: cmake --workflow --preset release && cd build/release && cpack -G TGZ")
  # The archive's top folder is the prefix its files are staged under, not CPack's own top
  # directory, so that the staging script can put FILE_ID.DIZ beside that folder, at the top of
  # the archive, where a bulletin board's upload processor looks for it. The Debian package
  # keeps its /usr.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGING_INSTALL_PREFIX "/${CPACK_PACKAGE_FILE_NAME}")
else()
  message(FATAL_ERROR "This project makes only the DEB and TGZ archives, not ${CPACK_GENERATOR}.")
endif()

foreach(program IN LISTS CPACK_TOOLS_PROGRAM_FILES)
  execute_process(COMMAND "${CPACK_TOOLS_READELF}" --dynamic "${program}"
                  OUTPUT_VARIABLE dynamic_section COMMAND_ERROR_IS_FATAL ANY)
  if(dynamic_section MATCHES "\\(NEEDED\\)")
    set(linked dynamically)
  else()
    set(linked statically)
  endif()
  if(NOT linked STREQUAL wanted)
    get_filename_component(name "${program}" NAME)
    message(FATAL_ERROR "cpack -G ${CPACK_GENERATOR}: this build links ${name} ${linked}. "
                        "${advice} (README, \"Installing\").")
  endif()
endforeach()
