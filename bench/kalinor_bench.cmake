# The Russian task's benchmark reads the committed data of the source tree.
target_compile_definitions(kalinor_bench PRIVATE SORELDA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
