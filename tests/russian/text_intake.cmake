# The text intake test runs the kernel in process with divi32's modules.
target_sources(russian_text_intake_test PRIVATE ${CMAKE_SOURCE_DIR}/tools/divi32/modules.cpp)
