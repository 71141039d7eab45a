# SPDX-License-Identifier: BSD-2-Clause
# The FILE_ID.DIZ that every archive carries (the DOS ZIP, the Windows ZIP, the release
# archive): made at build time by a quiben of this project that runs on the build machine, from
# the description block of packaging/description.txt (cmake/MakeFileId.cmake).
#
# tools_file_id(<quiben> [<dependency>...])
#   Makes ${PROJECT_BINARY_DIR}/file-id/FILE_ID.DIZ with the quiben at path <quiben>, after the
#   targets or files named as dependencies (what builds that quiben), as part of the default
#   build; sets TOOLS_FILE_ID to its path.
function(tools_file_id quiben)
  set(source ${PROJECT_SOURCE_DIR}/packaging/description.txt)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MakeFileId.cmake)
  set(output ${PROJECT_BINARY_DIR}/file-id/FILE_ID.DIZ)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DQUIBEN=${quiben} -DSOURCE=${source} -DVERSION=${PROJECT_VERSION}
            -DOUT=${output} -P ${script}
    DEPENDS ${source} ${script} ${ARGN}
    COMMENT "FILE_ID.DIZ, by quiben from packaging/description.txt"
    VERBATIM)
  add_custom_target(file_id ALL DEPENDS ${output})
  set(TOOLS_FILE_ID ${output} PARENT_SCOPE)
endfunction()
