# rus-say's phone and item views.
add_test(NAME russian_rus_say_views_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/russian/rus_say_views_test.sh $<TARGET_FILE:rus-say>
          $<TARGET_FILE:syc-dump> ${CMAKE_SOURCE_DIR}/data/ru)
