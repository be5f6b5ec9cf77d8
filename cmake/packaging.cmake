# What `cmake --install` puts where, and the packages CPack makes from it.
#   Linux: bin/xpac, lib/libBRVLib.so with its versioned names (xpac finds it
#          through $ORIGIN/../lib),
#          include/brv_hash.h, share/man/man1/xpac.1, and the starter names
#          list where xpac looks for it, bin/Projects/FileNames.list (folders
#          as GNUInstallDirs names them; these are its defaults).
#   Windows: one folder, ready to unzip and run: BRVXPACUnpacker.exe,
#          BRVXPACExplorer.exe, xpac.exe
#          and BRVLib.dll side by side, Projects\FileNames.list and the README.

if(WIN32)
  # The DLL alone: its import library is of no use to someone who unzips and runs.
  install(FILES $<TARGET_FILE:BRVLib> DESTINATION .)
  install(TARGETS xpac RUNTIME DESTINATION .)
  if(TARGET BRVXPACUnpacker)
    install(TARGETS BRVXPACUnpacker BRVXPACExplorer RUNTIME DESTINATION .)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/data/FileNames.list DESTINATION Projects)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  install(TARGETS xpac RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS BRVLib LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  # The installed page carries the release number that project() declares.
  configure_file(${CMAKE_SOURCE_DIR}/docs/xpac.1 ${CMAKE_BINARY_DIR}/xpac.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/xpac.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/data/FileNames.list DESTINATION ${CMAKE_INSTALL_BINDIR}/Projects)
  set(CPACK_GENERATOR TGZ)
endif()

set(CPACK_PACKAGE_NAME BRVXPACUnpacker)
set(CPACK_PACKAGE_VENDOR "XPAC Unpacker developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Unpacks the XPAC archives of Brevanta 3")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Symbols are for the build tree; the packages carry programs.
set(CPACK_STRIP_FILES ON)
include(CPack)
