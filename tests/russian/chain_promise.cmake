# The chain's promise test runs divi32 over the project's configuration and
# takes its words from the dictionary's text form, written by rusdata.
add_dependencies(russian_chain_promise_test divi32 rusdata)
target_compile_definitions(russian_chain_promise_test PRIVATE DIVI32="$<TARGET_FILE:divi32>"
                           RUSDATA="$<TARGET_FILE:rusdata>")
