# divi32 runs ini in its test.
add_dependencies(front_ini_divi32_test divi32)
target_compile_definitions(front_ini_divi32_test PRIVATE DIVI32_PATH="$<TARGET_FILE:divi32>")
