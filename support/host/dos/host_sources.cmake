# SPDX-License-Identifier: BSD-2-Clause
# The DOS host's sources, for support/CMakeLists.txt. The console layer paints through the
# display adapter here (console/dos_console.cpp) instead of a terminal, and there is no block cache:
# every transfer is one int 21h call.
set(TOOLS_HOST_SOURCES
  host/dos/start.S
  host/dos/command_tail.cpp
  host/dos/runtime.cpp
  host/dos/host_files.cpp
  host/dos/host_errors.cpp
  host/dos/host_process.cpp
  host/dos/system_io.cpp
  host/dos/video.cpp)
set(TOOLS_HOST_PLATFORM dos)
# Until the console's screen roles are part of the host boundary, the console layer has a source
# of its own for DOS, which paints through the display adapter (video.h) instead of a terminal.
set(TOOLS_CONSOLE_SOURCES console/dos_console.cpp)
