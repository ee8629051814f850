# What a release ships (tests/release/check_release.py): the man page, the
# Info manual and its examples, installing, the Debian package, the
# benchmark chart and the GNU parallel recipes.  They test the optimised
# build only: the sanitizer build adds nothing to them.
if(NOT DORO_SANITIZE)
  foreach(item man info examples install deb chart parallel)
    add_test(NAME release_${item}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/release/check_release.py ${item}
                     --source ${CMAKE_SOURCE_DIR} --build ${CMAKE_BINARY_DIR} --doro $<TARGET_FILE:doro>)
  endforeach()
  # Both install the build tree, which writes its install_manifest.txt.
  set_tests_properties(release_install release_deb PROPERTIES RESOURCE_LOCK doro_install)
endif()
