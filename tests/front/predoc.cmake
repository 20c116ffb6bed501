# The predoc end-to-end test runs the divi32 program.
add_dependencies(front_predoc_divi32_test divi32)
target_compile_definitions(front_predoc_divi32_test PRIVATE DIVI32="$<TARGET_FILE:divi32>")
