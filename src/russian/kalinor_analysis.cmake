# The dictionary lookup and the choice of readings hold CP866 literals.
sorelda_recode_sources(sorelda_russian CP866
  ${CMAKE_SOURCE_DIR}/src/russian/kalinor_lookup.cpp ${CMAKE_SOURCE_DIR}/src/russian/kalinor_choice.cpp
  ${CMAKE_SOURCE_DIR}/src/russian/kalinor_stress.cpp ${CMAKE_SOURCE_DIR}/src/russian/kalinor_homographs.cpp)
