# Numbers, phrasing and intonation of whole sentences through rus-say over
# the committed data.
add_test(NAME russian_rus_say_prosody
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/russian/rus_say_prosody_test.sh $<TARGET_FILE:rus-say>
                 ${CMAKE_SOURCE_DIR}/data/ru)
