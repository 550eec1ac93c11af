# The window kit's reader of storage files (KVHELP.DAT, KVDPM.DAT) and of the pictures in them.
sorvane_fuzzer(fuzz_kit_storage ${CMAKE_SOURCE_DIR}/tests/gui_kit/fuzz_kit_storage.cpp)
target_link_libraries(fuzz_kit_storage PRIVATE sorvane_kit)
