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
  # Ten held-out sentences on ru16 and its coded form ru16t: the same items
  # but the signal, and the mel-cepstral distance between the two (needs sptk).
  add_test(NAME tds_voice_coded_ru16t
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/psola/tds_coded_test.sh $<TARGET_FILE:divi32>
                   $<TARGET_FILE:rusvoice> $<TARGET_FILE:syc-wav> $<TARGET_FILE:syc-dump>
                   ${CMAKE_BINARY_DIR}/voices/ru16.dsc ${CMAKE_BINARY_DIR}/voices/ru16t.dsc
                   ${CMAKE_SOURCE_DIR}/data/voices/src/phones.txt ${SORELDA_VOICE_CORPUS} 6
                   10 30 40 50 60 70 80 100 110 120)
endif()
# Damaged copies of the built voices are refused or fail the run, naming the file.
if(SORELDA_HAVE_VOICES)
  add_test(NAME psola_damaged_voices
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/psola/damaged_voice_test.sh $<TARGET_FILE:divi32>
                   $<TARGET_FILE:rules-check> ${CMAKE_BINARY_DIR}/voices ${CMAKE_SOURCE_DIR})
endif()
# The chain tests of the synthesiser on the built voices run the whole chain in divi32 on
# sentences of the voice corpus.
add_dependencies(psola_tds_chain_test divi32)
target_compile_definitions(psola_tds_chain_test PRIVATE DIVI32="$<TARGET_FILE:divi32>")
if(SORELDA_HAVE_VOICES)
  add_dependencies(psola_tds_chain_test voices)
  target_compile_definitions(psola_tds_chain_test PRIVATE SORELDA_VOICES="${CMAKE_BINARY_DIR}/voices"
                             VOICE_CORPUS="${SORELDA_VOICE_CORPUS}")
endif()
# The shipped configuration finds the voices of the build that runs it,
# wherever the build folder is.
if(SORELDA_HAVE_VOICES)
  add_test(NAME psola_build_voices COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/psola/build_voices_test.sh
           $<TARGET_FILE:divi32> $<TARGET_FILE:syc-wav> ${CMAKE_SOURCE_DIR})
endif()
