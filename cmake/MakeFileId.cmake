# SPDX-License-Identifier: BSD-2-Clause
# cmake -DQUIBEN=... -DSOURCE=... -DVERSION=... -DOUT=... -P MakeFileId.cmake: FILE_ID.DIZ as
# quiben makes it from the description block of SOURCE (packaging/description.txt), the
# project's version written into the block's first line first. quiben writes FILE_ID.DIZ in its
# current directory, so it runs in a directory of its own beside OUT.
file(READ "${SOURCE}" text)
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" text "${text}")
get_filename_component(out_dir "${OUT}" DIRECTORY)
set(work "${out_dir}/quiben-run")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
file(WRITE "${work}/DESCRIBE.TXT" "${text}")
execute_process(COMMAND "${QUIBEN}" DESCRIBE.TXT WORKING_DIRECTORY "${work}"
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "" OR NOT EXISTS "${work}/FILE_ID.DIZ")
  message(FATAL_ERROR "quiben ${SOURCE}: status ${status}, no FILE_ID.DIZ or a message: ${said}")
endif()
file(COPY_FILE "${work}/FILE_ID.DIZ" "${OUT}")
file(REMOVE_RECURSE "${work}")
