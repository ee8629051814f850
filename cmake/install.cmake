# What `cmake --install build --prefix P` puts in place: P/bin/doro, the man
# page P/share/man/man1/doro.1, the Info manual P/share/info/doro.info, and an
# empty P/share/doro for the user's program files (for P = /usr/local or
# /usr it is on the default AWKPATH).  The Info manual is made from
# doc/doro.texi by makeinfo (scripts/deps installs texinfo).
include(GNUInstallDirs)

find_program(DORO_MAKEINFO makeinfo)
if(DORO_MAKEINFO)
  set(DORO_INFO ${CMAKE_BINARY_DIR}/doc/doro.info)
  add_custom_command(OUTPUT ${DORO_INFO}
                     COMMAND ${DORO_MAKEINFO} --no-split -o ${DORO_INFO} ${CMAKE_SOURCE_DIR}/doc/doro.texi
                     DEPENDS ${CMAKE_SOURCE_DIR}/doc/doro.texi
                     COMMENT "Making the Info manual doro.info")
  add_custom_target(doro_info ALL DEPENDS ${DORO_INFO})
  install(FILES ${DORO_INFO} DESTINATION ${CMAKE_INSTALL_INFODIR})
else()
  message(WARNING "makeinfo not found: doro.info is not made or installed (sh scripts/deps installs texinfo)")
endif()

install(TARGETS doro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/doro.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/doro)
