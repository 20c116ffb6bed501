# The damaged-base test saves a base of the project's configuration with
# divi32 and replays the descriptor fuzz target's seeds on it.
add_dependencies(kernel_damaged_base_test divi32)
target_compile_definitions(kernel_damaged_base_test PRIVATE DIVI32="$<TARGET_FILE:divi32>")
if(SORELDA_HAVE_VOICES)
  add_dependencies(kernel_damaged_base_test voices)
endif()
# Its in-process runs use divi32's modules.
target_sources(kernel_damaged_base_test PRIVATE ${CMAKE_SOURCE_DIR}/tools/divi32/modules.cpp)
