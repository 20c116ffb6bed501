# The synthesiser's tests run divi32, rusvoice and syc-wav.
add_dependencies(psola_tds_divi32_test divi32 rusvoice syc-wav)
target_compile_definitions(psola_tds_divi32_test PRIVATE DIVI32_PATH="$<TARGET_FILE:divi32>"
                           RUSVOICE_PATH="$<TARGET_FILE:rusvoice>" SYC_WAV_PATH="$<TARGET_FILE:syc-wav>")
