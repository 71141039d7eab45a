# SPDX-License-Identifier: BSD-2-Clause
# The DOS host's sources, for support/CMakeLists.txt. The screen roles are the display adapter's
# (video.cpp), and there is no block cache: every transfer is one int 21h call.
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
