# The robustness test of the Russian chain runs divi32 over the project's
# configuration.
add_dependencies(russian_chain_fuzz_test divi32)
target_compile_definitions(russian_chain_fuzz_test PRIVATE DIVI32="$<TARGET_FILE:divi32>")
