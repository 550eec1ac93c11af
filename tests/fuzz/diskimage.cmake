# flopwrite's parsers of outside bytes: the image header with the format checks built on it, and the
# decoder of compressed image data.
sorvane_fuzzer(fuzz_diskimage_header ${CMAKE_CURRENT_LIST_DIR}/diskimage_header_fuzzer.cpp)
target_link_libraries(fuzz_diskimage_header PRIVATE flopwrite_core)
sorvane_fuzzer(fuzz_diskimage_decoder ${CMAKE_CURRENT_LIST_DIR}/diskimage_decoder_fuzzer.cpp)
target_link_libraries(fuzz_diskimage_decoder PRIVATE flopwrite_core)
