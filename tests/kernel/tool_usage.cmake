# The usage texts of the tools named in the README, run by their test.
add_dependencies(kernel_tool_usage_test divi32 syc-dump syc-pack dico-dump rusvoice sorelda-reg rusdata rus-say)
target_compile_definitions(kernel_tool_usage_test PRIVATE
  DIVI32="$<TARGET_FILE:divi32>" SYC_DUMP="$<TARGET_FILE:syc-dump>" SYC_PACK="$<TARGET_FILE:syc-pack>"
  DICO_DUMP="$<TARGET_FILE:dico-dump>" RUSVOICE="$<TARGET_FILE:rusvoice>"
  SORELDA_REG="$<TARGET_FILE:sorelda-reg>" RUSDATA="$<TARGET_FILE:rusdata>"
  RUS_SAY="$<TARGET_FILE:rus-say>")
