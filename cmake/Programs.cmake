# SPDX-License-Identifier: BSD-2-Clause
# The one way a program is defined, and the one way its routines reach a test or fuzz target.
#
# add_program_routines(<program> <sources>...)
#   The library <program>_routines: the program's routines over the support library, with the
#   programs' warnings. Its folder holds <program>_routines.h, which it puts on the include path
#   of whatever links it.
#
# add_tool_program(<name> <source> [INSTALL] [ROUTINES <library>] [EXTRA <sources>...])
#   An executable from the program's entry (and, for test builds such as the fault-seam
#   programs, extra sources linked beside it) on the program's routines, with the programs'
#   warnings and link options. The routines are <stem>_routines for an entry <stem>.cpp unless
#   ROUTINES names them. INSTALL puts it into bin/. On Windows it carries a version resource
#   (cmake/version.rc.in) with the description in TOOLS_DESCRIPTION_<name> and the application
#   manifest (cmake/program.manifest), and its header names TOOLS_WINDOWS_MINIMUM as the oldest
#   Windows it runs on.
#
# target_program_routines(<target> <program>)
#   Links <target> with the routines of the program whose entry is <program> (a path from the
#   source directory, such as converter/vornak.cpp), so that a test or fuzz target calls them as
#   the program does.

function(add_program_routines program)
  add_library(${program}_routines STATIC ${ARGN})
  target_include_directories(${program}_routines PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${program}_routines PUBLIC support)
  target_compile_options(${program}_routines PRIVATE ${TOOLS_STRICT_WARNINGS})
endfunction()

function(add_tool_program name source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "INSTALL" "ROUTINES" "EXTRA")
  if(NOT arg_ROUTINES)
    get_filename_component(stem ${source} NAME_WE)
    set(arg_ROUTINES ${stem}_routines)
  endif()
  add_executable(${name} ${source} ${arg_EXTRA})
  target_link_libraries(${name} PRIVATE ${arg_ROUTINES})
  target_compile_options(${name} PRIVATE ${TOOLS_STRICT_WARNINGS})
  target_link_options(${name} PRIVATE ${TOOLS_PROGRAM_LINK_OPTIONS})
  if(WIN32)
    set(TOOL_NAME ${name})
    set(TOOL_DESCRIPTION "${TOOLS_DESCRIPTION_${name}}")
    set(TOOL_MANIFEST ${PROJECT_SOURCE_DIR}/cmake/program.manifest)
    set(resources ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${resources} @ONLY)
    target_sources(${name} PRIVATE ${resources})
    # windres reports no dependencies: the manifest it reads is named here.
    set_source_files_properties(${resources} PROPERTIES OBJECT_DEPENDS ${TOOL_MANIFEST})
    # The linker writes 5.2 into both version fields unless told otherwise.
    string(REPLACE . ";" minimum ${TOOLS_WINDOWS_MINIMUM})
    list(GET minimum 0 major)
    list(GET minimum 1 minor)
    target_link_options(${name} PRIVATE
      -Wl,--major-os-version,${major},--minor-os-version,${minor}
      -Wl,--major-subsystem-version,${major},--minor-subsystem-version,${minor})
  endif()
  if(arg_INSTALL)
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()

function(target_program_routines target program)
  get_filename_component(stem ${program} NAME_WE)
  target_link_libraries(${target} PRIVATE ${stem}_routines)
endfunction()
