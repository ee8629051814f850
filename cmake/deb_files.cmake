# Run by CPack on the staged files before it builds the package: Debian
# wants man pages and Info files gzipped (the awk alternative's slave links
# name doro.1.gz) and the licence as /usr/share/doc/doro/copyright.
file(GLOB staged_docs
     ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/doro.1
     ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/info/doro.info)
foreach(doc ${staged_docs})
  execute_process(COMMAND gzip -9n ${doc} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${doc} failed")
  endif()
endforeach()
file(GLOB staged_share ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share)
foreach(share ${staged_share})
  file(COPY ${CPACK_RESOURCE_FILE_LICENSE} DESTINATION ${share}/doc/doro)
  file(RENAME ${share}/doc/doro/LICENSE ${share}/doc/doro/copyright)
endforeach()
