# The synthesiser's tests run divi32, rusvoice and syc-wav.
add_dependencies(psola_tds_divi32_test divi32 rusvoice syc-wav)
target_compile_definitions(psola_tds_divi32_test PRIVATE DIVI32_PATH="$<TARGET_FILE:divi32>"
                           RUSVOICE_PATH="$<TARGET_FILE:rusvoice>" SYC_WAV_PATH="$<TARGET_FILE:syc-wav>")
# A held-out sentence through "rgl tds" on each built voice (needs sptk).
if(SORELDA_HAVE_VOICES)
  foreach(v ru16 ru08)
    add_test(NAME tds_voice_${v}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/psola/tds_voice_test.sh $<TARGET_FILE:divi32>
                     $<TARGET_FILE:rusvoice> $<TARGET_FILE:syc-wav> ${CMAKE_BINARY_DIR}/voices/${v}.dsc
                     ${CMAKE_SOURCE_DIR}/data/voices/src/phones.txt ${SORELDA_VOICE_CORPUS} 10)
  endforeach()
endif()
