# The small dictionary of the lookup and stress tests: its text form under
# russian/data/kalinor, compiled by rusdata into the build folder.
set(kalinor_fixture ${CMAKE_CURRENT_BINARY_DIR}/kalinor_fixture)
file(GLOB kalinor_fixture_text CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/russian/data/kalinor/*.txt)
add_custom_command(OUTPUT ${kalinor_fixture}/d.dat
  COMMAND $<TARGET_FILE:rusdata> compile ${CMAKE_CURRENT_SOURCE_DIR}/russian/data/kalinor ${kalinor_fixture}
  DEPENDS rusdata ${kalinor_fixture_text}
  COMMENT "Compiling the kalinor test dictionary"
  VERBATIM)
add_custom_target(kalinor_fixture DEPENDS ${kalinor_fixture}/d.dat)
foreach(t russian_kalinor_lookup_test russian_kalinor_stress_test)
  add_dependencies(${t} kalinor_fixture)
  target_compile_definitions(${t} PRIVATE KALINOR_FIXTURE="${kalinor_fixture}")
endforeach()
