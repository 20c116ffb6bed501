# The committed Russian data: the builder's limit check, the dump and its
# rebuild, and the rebuild from the sources, each byte-identical to data/ru.
set(rusdata_test ${CMAKE_CURRENT_SOURCE_DIR}/russian/rusdata_test.sh)
add_test(NAME russian_rusdata_check COMMAND $<TARGET_FILE:rusdata> check ${CMAKE_SOURCE_DIR}/data/ru)
add_test(NAME russian_rusdata_dump COMMAND bash ${rusdata_test} dump $<TARGET_FILE:rusdata> ${CMAKE_SOURCE_DIR}
         ${CMAKE_CURRENT_BINARY_DIR}/rusdata_dump)
add_test(NAME russian_rusdata_sources COMMAND bash ${rusdata_test} sources $<TARGET_FILE:rusdata> ${CMAKE_SOURCE_DIR}
         ${CMAKE_CURRENT_BINARY_DIR}/rusdata_sources)
add_test(NAME russian_rusdata_broken COMMAND bash ${rusdata_test} broken $<TARGET_FILE:rusdata> ${CMAKE_SOURCE_DIR}
         ${CMAKE_CURRENT_BINARY_DIR}/rusdata_broken)
# The rebuild from the sources checks data, not memory: the sanitizer build
# leaves it out (the dump test runs the builder's code there).
if(NOT SORELDA_SANITIZE)
  add_test(NAME russian_rusdata_rebuild COMMAND bash ${rusdata_test} rebuild $<TARGET_FILE:rusdata> ${CMAKE_SOURCE_DIR}
           ${CMAKE_CURRENT_BINARY_DIR}/rusdata_rebuild)
endif()
