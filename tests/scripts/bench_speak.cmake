# bench/speak/run refuses to measure against a /dev/null that is no device.
add_test(NAME scripts_bench_speak COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/bench_speak_test.sh ${CMAKE_SOURCE_DIR})
