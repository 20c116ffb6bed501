# The regulator's tests write item streams with the voice builder's writer
# and run divi32 and rusvoice.
target_link_libraries(sorelda_testsupport PUBLIC rusvoice_core)
add_dependencies(psola_rgl_divi32_test divi32 rusvoice)
target_compile_definitions(psola_rgl_divi32_test PRIVATE DIVI32_PATH="$<TARGET_FILE:divi32>"
                           RUSVOICE_PATH="$<TARGET_FILE:rusvoice>")
