sorvane_fuzzer(fuzz_host_parsers ${CMAKE_SOURCE_DIR}/tests/host/fuzz_host_parsers.cpp)
target_link_libraries(fuzz_host_parsers PRIVATE sorvane_host)
