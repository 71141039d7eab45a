# SPDX-License-Identifier: BSD-2-Clause
# The documents of the DOS ZIP's DOC\VORNAK\, in the one list that both the packaging
# (cmake/dos-packaging.cmake, which makes each by its rule in cmake/DosDocuments.cmake) and the
# ZIP's check (tests/dos/check_dos_zip.sh, through tests/dos/CMakeLists.txt) read. A document
# added here needs a rule there.
set(TOOLS_DOS_DOCUMENTS README.TXT VORNAK.TXT QUIBEN.TXT CHANGES.TXT LICENSE.TXT)
