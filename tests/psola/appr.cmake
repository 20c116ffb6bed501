# The unit matcher's runs write item streams with the voice builder's writer
# and run divi32.
add_dependencies(psola_appr_divi32_test divi32)
target_compile_definitions(psola_appr_divi32_test PRIVATE DIVI32_PATH="$<TARGET_FILE:divi32>")
target_link_libraries(psola_appr_divi32_test PRIVATE rusvoice_core)
add_dependencies(psola_appr_divi32_test rusvoice)
target_compile_definitions(psola_appr_divi32_test PRIVATE RUSVOICE_PATH="$<TARGET_FILE:rusvoice>")
