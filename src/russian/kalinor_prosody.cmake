# The numeral, phrasing and intonation stages hold CP866 word lists and
# number words.
sorelda_recode_sources(sorelda_russian CP866
  ${CMAKE_SOURCE_DIR}/src/russian/kalinor_numerals.cpp ${CMAKE_SOURCE_DIR}/src/russian/kalinor_phrasing.cpp
  ${CMAKE_SOURCE_DIR}/src/russian/kalinor_intonation.cpp)
