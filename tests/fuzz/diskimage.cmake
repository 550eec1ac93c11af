# flopwrite's parsers of outside bytes: the image header with the format checks built on it, and the
# decoder of compressed image data.
set(diskimage_fuzz_dir ${CMAKE_CURRENT_LIST_DIR}/../diskimage/fuzz)
sorvane_fuzzer(fuzz_diskimage_header ${diskimage_fuzz_dir}/header_fuzzer.cpp)
target_link_libraries(fuzz_diskimage_header PRIVATE flopwrite_core)
sorvane_fuzzer(fuzz_diskimage_decoder ${diskimage_fuzz_dir}/decoder_fuzzer.cpp)
target_link_libraries(fuzz_diskimage_decoder PRIVATE flopwrite_core)
