# The item file tools are run by their test.
add_dependencies(kernel_item_tools_test syc-dump syc-pack)
target_compile_definitions(kernel_item_tools_test PRIVATE
  SYC_DUMP_PATH="$<TARGET_FILE:syc-dump>" SYC_PACK_PATH="$<TARGET_FILE:syc-pack>")
