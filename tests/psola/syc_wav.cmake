# syc-wav on small item streams written by the test.
add_test(NAME psola_syc_wav COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/psola/syc_wav_test.sh $<TARGET_FILE:syc-wav>)
