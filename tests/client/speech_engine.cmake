# The speech layer over the probe server, and over a server whose audio
# comes before its answers.
add_executable(early_audio_server ${CMAKE_CURRENT_SOURCE_DIR}/client/helpers/early_audio_server.cpp)
target_link_libraries(early_audio_server PRIVATE sorelda_platform)
target_include_directories(early_audio_server PRIVATE ${CMAKE_SOURCE_DIR}/src)
if(TARGET client_speech_engine_test)
  add_dependencies(client_speech_engine_test SORELDA_RUS_probe early_audio_server)
  target_compile_definitions(client_speech_engine_test PRIVATE ENGINE_PROBE="$<TARGET_FILE:SORELDA_RUS_probe>"
                             EARLY_AUDIO_SERVER="$<TARGET_FILE:early_audio_server>")
endif()
