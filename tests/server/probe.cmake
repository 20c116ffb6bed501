# The probe server: the engine server with a module table of its own
# (wininput, predoc, the textrec sink, tonegen, waveout), and the tools the
# server tests run.
add_executable(SORELDA_RUS_probe ${CMAKE_SOURCE_DIR}/tools/SORELDA_RUS/sorelda_rus.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/server/probes/probe_table.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/server/probes/textrec.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/server/probes/tonegen.cpp)
target_include_directories(SORELDA_RUS_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/server)
target_link_libraries(SORELDA_RUS_probe PRIVATE sorelda_server)
if(TARGET server_engine_server_test)
  add_dependencies(server_engine_server_test SORELDA_RUS_probe)
  target_compile_definitions(server_engine_server_test PRIVATE ENGINE_PROBE="$<TARGET_FILE:SORELDA_RUS_probe>")
endif()
add_executable(engine_peer ${CMAKE_CURRENT_SOURCE_DIR}/server/helpers/engine_peer.cpp)
target_link_libraries(engine_peer PRIVATE sorelda_platform)
target_include_directories(engine_peer PRIVATE ${CMAKE_SOURCE_DIR}/src)
if(TARGET server_engine_server_test)
  add_dependencies(server_engine_server_test engine_peer)
  target_compile_definitions(server_engine_server_test PRIVATE ENGINE_PEER="$<TARGET_FILE:engine_peer>")
endif()
