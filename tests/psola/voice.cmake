# Tests of the voice builder: unit tests of its parts, and checks of the
# voices it built into the build folder.
add_executable(psola_voice_test ${CMAKE_CURRENT_SOURCE_DIR}/psola/voice/voice_test.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/psola/voice/framecoder_test.cpp)
target_link_libraries(psola_voice_test PRIVATE rusvoice_core sorelda_testsupport GTest::gtest_main)
add_test(NAME psola_voice_test COMMAND psola_voice_test WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(SORELDA_PHONE_MAP ${CMAKE_SOURCE_DIR}/data/voices/src/phones.txt)
if(SORELDA_HAVE_VOICES)
  set(tool $<TARGET_FILE:rusvoice>)
  set(vdir ${CMAKE_BINARY_DIR}/voices)
  # the coded voices also decode every region against the linear ones (SNR)
  foreach(v ru16 ru08 ru16t ru08t)
    add_test(NAME voice_check_${v} COMMAND ${tool} check ${vdir}/${v}.dsc)
  endforeach()
  add_test(NAME voice_pitch_marks
           COMMAND bash ${CMAKE_SOURCE_DIR}/tools/rusvoice/f0_test.sh ${tool} ${SORELDA_VOICE_CORPUS})
  foreach(v ru16 ru08 ru16t ru08t)
    add_test(NAME voice_concat_held_out_${v}
             COMMAND bash ${CMAKE_SOURCE_DIR}/tools/rusvoice/concat_test.sh ${tool} ${vdir}/${v}.dsc
                     ${SORELDA_PHONE_MAP} ${SORELDA_VOICE_CORPUS} 10)
  endforeach()
  if(NOT SORELDA_SANITIZE)
    add_test(NAME voice_reproducible
             COMMAND bash ${CMAKE_SOURCE_DIR}/tools/rusvoice/reproduce_test.sh ${tool} ${SORELDA_VOICE_CORPUS}
                     ${SORELDA_PHONE_MAP} ${vdir})
  endif()
endif()
