# The access table listing and the unit check of the voices' rule file,
# through the tools.
if(SORELDA_HAVE_VOICES)
  set(allophones ${CMAKE_SOURCE_DIR}/data/ru/src/allophones.txt)
  foreach(v ru16 ru08)
    add_test(NAME psola_dico_dump_access_${v}
             COMMAND bash -c "\"$1\" --access \"$2\" 2>/dev/null | tail -n 1 | grep -qx '2601 units, block 62424 bytes'"
                     dico-dump $<TARGET_FILE:dico-dump> ${CMAKE_BINARY_DIR}/voices/${v}.dsc)
    add_test(NAME psola_rules_check_units_${v}
             COMMAND bash -c "out=$(\"$1\" \"$2\" \"$3\" --units \"$4\" 2>/dev/null) && [ \"\${out##*$'\\n'}\" = \"pairs 5852, missing 0\" ]"
                     rules-check $<TARGET_FILE:rules-check> ${CMAKE_BINARY_DIR}/voices/rus.rgl
                     ${CMAKE_BINARY_DIR}/voices/${v}.dsc ${allophones})
  endforeach()
  # Without the rule for A0 the pairs with A0 are missing.
  add_test(NAME psola_rules_check_units_without_a_rule
           COMMAND bash -c "d=$(mktemp -d) && grep -v '^A0 := a0 ;$' \"$2\" > \"$d/rus.rgl\" && \
out=$(\"$1\" \"$d/rus.rgl\" \"$3\" --units \"$4\" 2>/dev/null); rc=$?; rm -rf \"$d\"; \
[ $rc = 1 ] && grep -q '^missing A0 a0: ' <<< \"$out\" && grep -q '^missing a1 A0: ' <<< \"$out\" && \
! grep '^missing' <<< \"$out\" | grep -qv A0"
                   rules-check $<TARGET_FILE:rules-check> ${CMAKE_BINARY_DIR}/voices/rus.rgl
                   ${CMAKE_BINARY_DIR}/voices/ru16.dsc ${allophones})
endif()
