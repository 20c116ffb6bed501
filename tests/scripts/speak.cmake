# scripts/speak on this build: its failures, its outputs, and with the built voices a
# held-out sentence against its recording, a sentence the chain reads with
# difficulty, texts without a word, and a saved base.
set(speak_test bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/speak_test.sh)
set(speak_args ${CMAKE_SOURCE_DIR}/scripts/speak ${CMAKE_BINARY_DIR})
add_test(NAME scripts_speak_failures COMMAND ${speak_test} failures ${speak_args})
# What each kind of OUT gets, interrupted runs and a streamed WAV, with a
# stand-in kernel.
foreach(case outputs signals stream)
  add_test(NAME scripts_speak_${case} COMMAND ${speak_test} ${case} ${speak_args})
endforeach()
if(SORELDA_HAVE_VOICES)
  add_test(NAME scripts_speak_held_out COMMAND ${speak_test} held-out ${speak_args} ${SORELDA_VOICE_CORPUS})
  add_test(NAME scripts_speak_mixed COMMAND ${speak_test} mixed ${speak_args})
  add_test(NAME scripts_speak_no_words COMMAND ${speak_test} no-words ${speak_args})
  add_test(NAME scripts_speak_base COMMAND ${speak_test} base ${speak_args})
endif()
