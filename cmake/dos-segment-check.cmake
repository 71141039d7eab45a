# SPDX-License-Identifier: BSD-2-Clause
# Reads what a DOS image needs and tells it: the size of the .COM file and the memory it checks
# for at its start and keeps (PSP, code, data and stack: DosMemoryParagraphs of
# support/host/dos/com_image.ld, whose link already failed if they do not fit one segment).
# Writes the figures, in bytes, into FIGURES as one line "<file bytes> <memory bytes> <stack
# bytes>", for the DOS documents and the DOS tests.
# Run as cmake -DELF=... -DNM=... -DIMAGE=... -DFIGURES=... -P this file.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
foreach(symbol DosMemoryParagraphs __stack_bottom __bss_end)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${symbol}\n" match "${symbols}")
  if(NOT match)
    message(FATAL_ERROR "${ELF}: no ${symbol}")
  endif()
  math(EXPR ${symbol} "0x${CMAKE_MATCH_1}")
endforeach()
file(SIZE ${IMAGE} image_size)
math(EXPR memory "${DosMemoryParagraphs} * 16")
math(EXPR stack "${memory} - ${__stack_bottom}")
get_filename_component(name ${IMAGE} NAME)
message(STATUS "${name}: ${image_size} bytes, data up to ${__bss_end}, ${stack} bytes of stack, "
               "needs ${memory} bytes of memory")
file(WRITE ${FIGURES} "${image_size} ${memory} ${stack}\n")
