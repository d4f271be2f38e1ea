# Installation under the usual prefixes, and the Debian package made from it with
# "cpack -G DEB": the executables, the library file, the man pages and the documentation.
include(GNUInstallDirs)

foreach(tool velox velox-omf velox-lib)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(EXISTS ${PROJECT_SOURCE_DIR}/man/${tool}.1)
      install(FILES ${PROJECT_SOURCE_DIR}/man/${tool}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/manual.md
              ${PROJECT_SOURCE_DIR}/docs/messages.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        FILES_MATCHING PATTERN "*.asm" PATTERN "*.inc" PATTERN "*.txt")

set(CPACK_PACKAGE_NAME velox)
set(CPACK_PACKAGE_VERSION 0.26.44)
set(CPACK_PACKAGE_CONTACT "VELOX developers <velox@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Two-pass x86 assembler for real-mode DOS programs")
set(CPACK_PACKAGE_DESCRIPTION
    "VELOX assembles one source file into a flat .COM program or a 16-bit OMF object, with an optional listing and cross-reference. It knows the 8086 to Pentium instruction sets, MMX and the 8087 to 80387 coprocessors.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends: from the libraries the executables use
include(CPack)
