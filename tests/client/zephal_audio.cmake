# zephal-client playing what the probe server's tonegen and waveout send,
# and what the engine server says with data/server.
if(TARGET client_zephal_audio_test)
  add_dependencies(client_zephal_audio_test zephal-client SORELDA_RUS_probe SORELDA_RUS sorelda-reg)
  target_compile_definitions(client_zephal_audio_test PRIVATE
    ZEPHAL_CLIENT="$<TARGET_FILE:zephal-client>" ENGINE_PROBE="$<TARGET_FILE:SORELDA_RUS_probe>"
    ENGINE_SERVER="$<TARGET_FILE:SORELDA_RUS>" SORELDA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SORELDA_REG_TOOL="$<TARGET_FILE:sorelda-reg>" REGISTER_ENGINE="${CMAKE_SOURCE_DIR}/scripts/register-engine")
endif()
