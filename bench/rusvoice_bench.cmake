# The voice builder's benchmark links the builder's parts.
target_link_libraries(rusvoice_bench PRIVATE rusvoice_core)
target_compile_definitions(rusvoice_bench PRIVATE SORELDA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
