# The Russian scanner is generated at build time: the UTF-8 rules file is
# converted to CP1251, then flex makes the table-driven scanner. The tables
# and conversions are recoded to CP1251 before they are compiled.
find_program(SORELDA_FLEX flex REQUIRED)
find_program(SORELDA_ICONV iconv REQUIRED)
set(rppr_rules ${CMAKE_SOURCE_DIR}/src/russian/rppr_scanner.l)
set(rppr_gen ${CMAKE_BINARY_DIR}/generated/russian)
add_custom_command(
  OUTPUT ${rppr_gen}/rppr_scanner_lex.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${rppr_gen}
  COMMAND ${SORELDA_ICONV} -f UTF-8 -t CP1251 -o ${rppr_gen}/rppr_scanner.l ${rppr_rules}
  COMMAND ${SORELDA_FLEX} -o ${rppr_gen}/rppr_scanner_lex.cpp ${rppr_gen}/rppr_scanner.l
  DEPENDS ${rppr_rules}
  COMMENT "Generating the Russian scanner"
  VERBATIM)
target_sources(sorelda_russian PRIVATE ${rppr_gen}/rppr_scanner_lex.cpp)
set_source_files_properties(${rppr_gen}/rppr_scanner_lex.cpp PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter")
sorelda_recode_sources(sorelda_russian CP1251
  ${CMAKE_SOURCE_DIR}/src/russian/rppr_tables.cpp ${CMAKE_SOURCE_DIR}/src/russian/rppr_text.cpp)
