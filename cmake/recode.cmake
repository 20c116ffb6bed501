# Russian literals. Every source is UTF-8. A source whose string and character
# literals must be bytes of a Russian code page (CP1251, CP866) is converted
# with iconv at build time, and the converted copy is compiled in its place,
# with the source's own folder on its include path. Both gcc and clang take the
# copy as it is: neither recodes narrow literals of a UTF-8 source.
#   sorelda_recode_sources(<target> <charset> <source>...)
find_program(SORELDA_ICONV iconv REQUIRED)
function(sorelda_recode_sources target charset)
  get_target_property(srcs ${target} SOURCES)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    set(out ${CMAKE_BINARY_DIR}/recoded/${charset}/${rel})
    get_filename_component(outdir ${out} DIRECTORY)
    get_filename_component(srcdir ${src} DIRECTORY)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
      COMMAND ${SORELDA_ICONV} -f UTF-8 -t ${charset} -o ${out} ${src}
      DEPENDS ${src}
      COMMENT "Recoding ${rel} to ${charset}"
      VERBATIM)
    list(REMOVE_ITEM srcs ${src})
    list(APPEND srcs ${out})
    set(opts "")
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      set(opts "-Wno-invalid-source-encoding")
    endif()
    set_source_files_properties(${out} PROPERTIES
      INCLUDE_DIRECTORIES ${srcdir}
      COMPILE_OPTIONS "${opts}")
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${srcs})
endfunction()
