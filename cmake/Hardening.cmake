# SPDX-License-Identifier: BSD-2-Clause
# The hardening Debian expects of the programs in its packages, for the dynamically linked
# optimised builds that the Debian package is made from: checked C library calls where the
# compiler knows a buffer's size, a stack guard in functions with arrays on their stack, and a
# global offset table that turns read-only once the libraries are bound at start-up.
#
# Release builds are left as they are: they link statically (support/CMakeLists.txt) and go
# into the release archive, and their speed is what bench/run measures. The fuzz build does
# without it too: AddressSanitizer checks those accesses itself, through the unchecked calls.
#
# With _FORTIFY_SOURCE the C library marks calls such as fchown as results that must be used,
# and GCC does not accept a cast to void as a use: the host layer's deliberate second fchown,
# whose failure keeps the run's own group, would then fail the -Werror build. The warning has
# nothing else to report here (no function of this project is [[nodiscard]]), so it is off.
#
# The source package's build (debian/rules) takes these flags from dpkg-buildflags instead, as
# Debian's tools expect, and turns TOOLS_HARDENING off so that none comes twice; the warning
# stays off there as well, since the C library is fortified there too.

option(TOOLS_HARDENING "Add the hardening flags (off where dpkg-buildflags gives them)" ON)

if(NOT TOOLS_BUILD_FUZZERS)
  set(hardened "$<CONFIG:RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${hardened}:-Wno-unused-result>")
  if(TOOLS_HARDENING)
    add_compile_options("$<${hardened}:-U_FORTIFY_SOURCE>" "$<${hardened}:-D_FORTIFY_SOURCE=2>"
                        "$<${hardened}:-fstack-protector-strong>")
    add_link_options("$<${hardened}:LINKER:-z,relro,-z,now>")
  endif()
  unset(hardened)
endif()
