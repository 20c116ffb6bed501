# zephal-client's consumer (tools/zephal-client) tested in-process.
if(TARGET client_client_log_test)
  target_link_libraries(client_client_log_test PRIVATE zephal_client_log)
endif()
