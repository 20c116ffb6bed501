# The speech layer over the probe server.
if(TARGET client_speech_engine_test)
  add_dependencies(client_speech_engine_test SORELDA_RUS_probe)
  target_compile_definitions(client_speech_engine_test PRIVATE ENGINE_PROBE="$<TARGET_FILE:SORELDA_RUS_probe>")
endif()
