# Tests of the voices' rule file writer (a part of the voice builder).
add_executable(psola_rusvoice_rules_test ${CMAKE_CURRENT_SOURCE_DIR}/psola/voice/rules_test.cpp)
target_link_libraries(psola_rusvoice_rules_test PRIVATE rusvoice_core sorelda_testsupport GTest::gtest_main)
add_test(NAME psola_rusvoice_rules_test COMMAND psola_rusvoice_rules_test WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
