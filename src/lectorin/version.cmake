# The version section: the project version and the program's texts, written
# by CMake into a section of every program that links sorelda_lectorin
# (lectorin/version_section.h describes the layout).
set(SORELDA_VERSION_FULL "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
if(PROJECT_VERSION_TWEAK)
  set(SORELDA_VERSION_FULL "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")
endif()
math(EXPR SORELDA_VERSION_MS "(${PROJECT_VERSION_MAJOR} << 16) | ${PROJECT_VERSION_MINOR}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR SORELDA_VERSION_LS "(${PROJECT_VERSION_PATCH} << 16) | 0${PROJECT_VERSION_TWEAK}" OUTPUT_FORMAT HEXADECIMAL)
configure_file(${CMAKE_SOURCE_DIR}/src/lectorin/version_section.cpp.in
               ${CMAKE_BINARY_DIR}/generated/version_section.cpp @ONLY)
target_sources(sorelda_lectorin PRIVATE ${CMAKE_BINARY_DIR}/generated/version_section.cpp)
target_compile_definitions(sorelda_lectorin PUBLIC SORELDA_VERSION="${SORELDA_VERSION_FULL}")
