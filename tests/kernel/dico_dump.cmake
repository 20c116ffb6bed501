# dico-dump is run by its test.
add_dependencies(kernel_dico_dump_test dico-dump)
target_compile_definitions(kernel_dico_dump_test PRIVATE DICO_DUMP_PATH="$<TARGET_FILE:dico-dump>")
