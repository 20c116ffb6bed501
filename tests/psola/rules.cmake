# The rule checker is run by the rule tests; its listing of the reference
# file is the golden one.
add_dependencies(psola_rules_test rules-check)
target_compile_definitions(psola_rules_test PRIVATE RULES_CHECK_PATH="$<TARGET_FILE:rules-check>")
add_test(NAME psola_rules_check_dump
         COMMAND bash -c "\"$1\" \"$2\" \"$3\" --dump 2>/dev/null | cmp - \"$4\"" rules-check
                 $<TARGET_FILE:rules-check> ${CMAKE_CURRENT_SOURCE_DIR}/psola/data/rgl/ref.rgl
                 ${CMAKE_CURRENT_SOURCE_DIR}/psola/data/rgl/ref.dsc ${CMAKE_CURRENT_SOURCE_DIR}/psola/data/rgl/ref.dump)
if(SORELDA_HAVE_VOICES)
  foreach(v ru16 ru08)
    add_test(NAME psola_rules_check_rus_${v}
             COMMAND $<TARGET_FILE:rules-check> ${CMAKE_BINARY_DIR}/voices/rus.rgl ${CMAKE_BINARY_DIR}/voices/${v}.dsc)
  endforeach()
endif()
