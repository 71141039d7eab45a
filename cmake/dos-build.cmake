# SPDX-License-Identifier: BSD-2-Clause
# The DOS build (cmake/dos-i386.cmake): the start-up routine is assembly, and cpack makes the ZIP
# that DOS users unpack. Included instead of Packaging.cmake, before the programs' directories,
# whose install rules use the GNUInstallDirs variables set here.
enable_language(ASM)
include(cmake/dos-packaging.cmake)

# Source names in the "Runtime error " line's check sites are kept relative to the checkout, so
# that the checkout's path takes no room in the one segment; the image is laid out by the DOS
# host's linker script. Both are single arguments here, whatever the path holds.
add_compile_options("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
add_link_options("LINKER:-T,${PROJECT_SOURCE_DIR}/support/host/dos/com_image.ld")
