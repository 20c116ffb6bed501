# The unit matcher benchmark reads the 16 kHz voice when it is built.
target_compile_definitions(appr_task_bench PRIVATE SORELDA_BINARY_DIR="${CMAKE_BINARY_DIR}")
