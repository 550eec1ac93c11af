# FAT volumes from outside bytes: the boot sector and FAT loader with the volume reader, and the check.
foreach(target fuzz_fat_loader fuzz_fat_check)
  sorvane_fuzzer(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp ${CMAKE_CURRENT_LIST_DIR}/fat_fuzz_disk.cpp
    ${CMAKE_CURRENT_LIST_DIR}/one_partition_disk.cpp
    ${CMAKE_CURRENT_LIST_DIR}/quiet_ui.cpp)
  target_link_libraries(${target} PRIVATE sorvane_memory_platform)
endforeach()
