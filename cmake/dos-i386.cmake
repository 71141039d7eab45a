# SPDX-License-Identifier: BSD-2-Clause
# Cross-builds the DOS programs with the stock compiler: -m16 makes 386 code that runs in real
# mode, freestanding, linked into a tiny-model .COM image (support/host/dos/com_image.ld) and
# copied out of the ELF file by objcopy (cmake/dos-programs.cmake). Needs g++-multilib for the
# 32-bit headers; nothing of the C or C++ runtime is linked (support/host/dos/runtime.cpp).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(TOOLS_DOS ON)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(dos_flags "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie")
string(APPEND dos_flags " -fno-asynchronous-unwind-tables -fno-stack-protector")
string(APPEND dos_flags " -fno-threadsafe-statics -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${dos_flags}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
# Small code first: the compiler's -O3 for release builds would come after an -Os given here.
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "Flags of the DOS programs' release build")
# The linker script and the source names' prefix, which hold the checkout's path (it may hold a
# blank), are options of the build itself (cmake/dos-build.cmake).
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-m16 -nostdlib -static -Wl,-m,elf_i386,--gc-sections,--build-id=none,--no-warn-rwx-segments,-z,noexecstack,-u,_start")
set(CMAKE_EXECUTABLE_SUFFIX .elf)
unset(dos_flags)
