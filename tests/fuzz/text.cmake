sorvane_fuzzer(fuzz_console_input ${CMAKE_SOURCE_DIR}/tests/text/fuzz_console_input.cpp
  ${CMAKE_SOURCE_DIR}/text/console.cpp ${CMAKE_SOURCE_DIR}/text/prompts.cpp
  ${CMAKE_SOURCE_DIR}/frontend/typed_megabytes.cpp)
target_include_directories(fuzz_console_input PRIVATE ${CMAKE_SOURCE_DIR})
