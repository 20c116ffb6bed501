# The Russian chain test runs divi32 over the project's configuration; the
# voices, when built, are the configuration's acoustic dictionaries.
add_dependencies(russian_rppr_chain_test divi32)
target_compile_definitions(russian_rppr_chain_test PRIVATE DIVI32="$<TARGET_FILE:divi32>")
if(SORELDA_HAVE_VOICES)
  add_dependencies(russian_rppr_chain_test voices)
  target_compile_definitions(russian_rppr_chain_test PRIVATE SORELDA_VOICES="${CMAKE_BINARY_DIR}/voices")
endif()
# kalinor's chain test runs divi32 over the configuration with a channel
# ending in kalinor.
add_dependencies(russian_kalinor_chain_test divi32)
target_compile_definitions(russian_kalinor_chain_test PRIVATE DIVI32="$<TARGET_FILE:divi32>")
# kalinor's phoneme output and corpus tests run divi32 with that channel too.
add_dependencies(russian_kalinor_output_chain_test divi32)
target_compile_definitions(russian_kalinor_output_chain_test PRIVATE DIVI32="$<TARGET_FILE:divi32>")
add_dependencies(russian_kalinor_corpus_test divi32)
target_compile_definitions(russian_kalinor_corpus_test PRIVATE DIVI32="$<TARGET_FILE:divi32>")
