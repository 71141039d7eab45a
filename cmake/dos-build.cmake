# SPDX-License-Identifier: BSD-2-Clause
# The DOS build (cmake/dos-i386.cmake): the start-up routine is assembly, and cpack makes the ZIP
# that DOS users unpack. Included instead of Packaging.cmake, before the programs' directories,
# whose install rules use the GNUInstallDirs variables set here.
enable_language(ASM)
include(cmake/dos-packaging.cmake)
