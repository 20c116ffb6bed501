# zephal-client playing what the probe server's tonegen and waveout send.
if(TARGET client_zephal_audio_test)
  add_dependencies(client_zephal_audio_test zephal-client SORELDA_RUS_probe sorelda-reg)
  target_compile_definitions(client_zephal_audio_test PRIVATE
    ZEPHAL_CLIENT="$<TARGET_FILE:zephal-client>" ENGINE_PROBE="$<TARGET_FILE:SORELDA_RUS_probe>"
    SORELDA_REG_TOOL="$<TARGET_FILE:sorelda-reg>" REGISTER_ENGINE="${CMAKE_SOURCE_DIR}/scripts/register-engine")
endif()
