# How much of the stressed lexicon the committed Russian data generates. It
# checks data, not memory: the sanitizer build leaves it out.
if(NOT SORELDA_SANITIZE AND EXISTS /usr/share/festival/voices/russian/msu_ru_nsh_clunits/dict/msu_ru_nsh_dict.scm)
  add_test(NAME russian_rusdata_coverage
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/russian/rusdata_coverage_test.sh $<TARGET_FILE:rusdata>
                   ${CMAKE_SOURCE_DIR}/data/ru 40000 85)
endif()
