# One line per unit-test executable: doro_unit_test(<module>_test <libraries>)
add_executable(options_test ${CMAKE_CURRENT_SOURCE_DIR}/unit/options_test.cc ${CMAKE_SOURCE_DIR}/driver/options.cc)
target_link_libraries(options_test PRIVATE GTest::gtest GTest::gtest_main)
add_test(NAME options_test COMMAND options_test)
