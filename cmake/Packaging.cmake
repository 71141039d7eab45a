# Installation and the Debian package. Included before the programs' directories, whose install
# rules use the GNUInstallDirs variables set here.

include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/man/vornak.1 ${PROJECT_SOURCE_DIR}/man/quiben.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's name and version come from project(); nothing here repeats them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "vornak rewrites a text file in place so that every line ends in CR LF,
optionally splicing a second file before, after or around the converted text.
quiben copies the file description embedded between @BEGIN_FILE_ID.DIZ and
@END in a text file into FILE_ID.DIZ.")
set(CPACK_PACKAGE_CONTACT "Plaintext tools maintainers <maintainers@invalid>")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the libraries the programs link and writes Depends from them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
