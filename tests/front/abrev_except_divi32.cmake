# divi32 runs ini, abrev and except in its test.
add_dependencies(front_abrev_except_divi32_test divi32)
target_compile_definitions(front_abrev_except_divi32_test PRIVATE DIVI32_PATH="$<TARGET_FILE:divi32>")
