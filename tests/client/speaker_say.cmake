# speaker-say against the probe server, registered with register-engine --mode.
if(TARGET client_speaker_say_test)
  add_dependencies(client_speaker_say_test speaker-say SORELDA_RUS_probe sorelda-reg)
  target_compile_definitions(client_speaker_say_test PRIVATE
    SPEAKER_SAY="$<TARGET_FILE:speaker-say>" ENGINE_PROBE="$<TARGET_FILE:SORELDA_RUS_probe>"
    SORELDA_REG_TOOL="$<TARGET_FILE:sorelda-reg>" REGISTER_ENGINE="${CMAKE_SOURCE_DIR}/scripts/register-engine")
endif()
