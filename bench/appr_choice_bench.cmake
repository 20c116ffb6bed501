# The unit choice benchmark reads the 16 kHz voice when it is built.
target_compile_definitions(appr_choice_bench PRIVATE SORELDA_BINARY_DIR="${CMAKE_BINARY_DIR}")
