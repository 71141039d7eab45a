# SPDX-License-Identifier: BSD-2-Clause
# Reads where a DOS image's data ends and tells the image's size and the stack room left above
# it, below the stack pointer of FFFEh that DOS gives a .COM program. Fails when less than
# 4 KiB of stack would remain. Run as cmake -DELF=... -DNM=... -DIMAGE=... -P this file.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __bss_end" match "${symbols}")
if(NOT match)
  message(FATAL_ERROR "${ELF}: no __bss_end")
endif()
math(EXPR data_end "0x${CMAKE_MATCH_1}")
file(SIZE ${IMAGE} image_size)
math(EXPR stack_room "0xFFFE - ${data_end}")
get_filename_component(name ${IMAGE} NAME)
message(STATUS "${name}: ${image_size} bytes, data up to ${data_end}, ${stack_room} bytes of stack")
if(stack_room LESS 4096)
  message(FATAL_ERROR "${name}: only ${stack_room} bytes of stack are left")
endif()
