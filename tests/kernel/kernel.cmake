# Kernel tests: the in-process tests link the probe modules (their own module
# table); divi32_probe is divi32 built with the same probe modules, run by
# the divi32 test.
target_sources(kernel_kernel_main_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kernel/probes/probe_modules.cpp)
add_executable(divi32_probe ${CMAKE_SOURCE_DIR}/tools/divi32/divi32.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/kernel/probes/probe_modules.cpp)
target_link_libraries(divi32_probe PRIVATE sorelda_server)
# The divi32 test also runs the real program for what a user meets first:
# failures, the usage text, the UTF-8 warning.
add_dependencies(kernel_divi32_test divi32_probe divi32)
target_compile_definitions(kernel_divi32_test PRIVATE DIVI32_PROBE="$<TARGET_FILE:divi32_probe>"
                           DIVI32="$<TARGET_FILE:divi32>")
target_sources(kernel_scheduler_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kernel/probes/probe_modules.cpp)
