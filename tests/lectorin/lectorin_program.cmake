# The Lectorin program: its class registration without a display, and its
# form on a virtual X display (plain build only: LeakSanitizer would report
# the toolkit's and the X libraries' own allocations).
if(TARGET Lectorin)
  set(lectorin_test bash ${CMAKE_CURRENT_SOURCE_DIR}/lectorin/lectorin_program_test.sh)
  set(lectorin_args $<TARGET_FILE:Lectorin> $<TARGET_FILE:sorelda-reg>)
  add_test(NAME lectorin_program_register COMMAND ${lectorin_test} register ${lectorin_args})
  if(NOT SORELDA_SANITIZE)
    add_test(NAME lectorin_program_no_voice COMMAND ${lectorin_test} no-voice ${lectorin_args})
    add_test(NAME lectorin_program_wayland COMMAND ${lectorin_test} wayland ${lectorin_args})
    add_test(NAME lectorin_program_speak COMMAND ${lectorin_test} speak ${lectorin_args}
             $<TARGET_FILE:SORELDA_RUS_probe> ${CMAKE_SOURCE_DIR}/scripts/register-engine
             ${CMAKE_CURRENT_SOURCE_DIR}/server/data/tone)
    add_test(NAME lectorin_program_death COMMAND ${lectorin_test} death ${lectorin_args}
             $<TARGET_FILE:SORELDA_RUS_probe> ${CMAKE_SOURCE_DIR}/scripts/register-engine
             ${CMAKE_CURRENT_SOURCE_DIR}/server/data/tone)
    set_tests_properties(lectorin_program_no_voice lectorin_program_wayland lectorin_program_speak
                         lectorin_program_death PROPERTIES TIMEOUT 120 RESOURCE_LOCK xvfb)
    if(SORELDA_HAVE_VOICES)
      # data/server names the voices of the source tree's build/ folder.
      add_test(NAME lectorin_program_russian COMMAND ${lectorin_test} russian ${lectorin_args}
               $<TARGET_FILE:SORELDA_RUS> ${CMAKE_SOURCE_DIR}/scripts/register-engine ${CMAKE_SOURCE_DIR}/data/server)
      set_tests_properties(lectorin_program_russian PROPERTIES TIMEOUT 120 RESOURCE_LOCK xvfb)
    endif()
  endif()
endif()
