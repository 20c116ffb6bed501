# rus-say's word view over the project's data, and its items against the
# speech's chain run by divi32.
add_test(NAME russian_rus_say COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/russian/rus_say_test.sh $<TARGET_FILE:rus-say>
         ${CMAKE_SOURCE_DIR} $<TARGET_FILE:divi32>)
