# The context rules of the abbreviations hold Russian words in CP1251.
sorelda_recode_sources(sorelda_front CP1251 ${CMAKE_SOURCE_DIR}/src/front/abrev_context.cpp)
