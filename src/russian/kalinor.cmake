# kalinor's word lists and letter tables are CP866 literals.
sorelda_recode_sources(sorelda_russian CP866
  ${CMAKE_SOURCE_DIR}/src/russian/kalinor_text.cpp ${CMAKE_SOURCE_DIR}/src/russian/kalinor_sentence.cpp)
# The letter-to-sound rules and the duration factors name CP866 letters.
sorelda_recode_sources(sorelda_russian CP866
  ${CMAKE_SOURCE_DIR}/src/russian/kalinor_transcribe.cpp ${CMAKE_SOURCE_DIR}/src/russian/kalinor_durations.cpp)
