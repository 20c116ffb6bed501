# wininput reads its text through the server's hand-over routines.
target_link_libraries(sorelda_front PUBLIC sorelda_server)
