# The README's commands on this build: their order, the programs they name,
# and the speaking and linguistic ones run as written (needs the voices).
if(SORELDA_HAVE_VOICES)
  add_test(NAME scripts_readme COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/readme_test.sh ${CMAKE_SOURCE_DIR}
           ${CMAKE_BINARY_DIR})
endif()
