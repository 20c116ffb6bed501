# The engine server speaking Russian with data/server to zephal-client.
if(TARGET client_russian_server_test)
  add_dependencies(client_russian_server_test zephal-client SORELDA_RUS sorelda-reg divi32 syc-wav)
  target_compile_definitions(client_russian_server_test PRIVATE
    ZEPHAL_CLIENT="$<TARGET_FILE:zephal-client>" ENGINE_SERVER="$<TARGET_FILE:SORELDA_RUS>"
    SORELDA_REG_TOOL="$<TARGET_FILE:sorelda-reg>" DIVI32="$<TARGET_FILE:divi32>"
    REGISTER_ENGINE="${CMAKE_SOURCE_DIR}/scripts/register-engine" VOICE_CORPUS="${SORELDA_VOICE_CORPUS}")
endif()
