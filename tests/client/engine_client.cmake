# The client's audio side: the probe server plays the server of another process.
if(TARGET client_engine_client_test)
  add_dependencies(client_engine_client_test SORELDA_RUS_probe)
  target_compile_definitions(client_engine_client_test PRIVATE ENGINE_PROBE="$<TARGET_FILE:SORELDA_RUS_probe>")
endif()
