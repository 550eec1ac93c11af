# DOS's drive table of the BIOS-rules layer, built from the bytes of a disk.
if(TARGET sorvane_bios)
  sorvane_fuzzer(fuzz_bios_drive_table ${CMAKE_SOURCE_DIR}/tests/bios/fuzz_drive_table.cpp)
  target_link_libraries(fuzz_bios_drive_table PRIVATE sorvane_bios)
endif()
