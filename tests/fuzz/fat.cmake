# FAT volumes from outside bytes: the boot sector and FAT loader with the volume reader, and the check.
sorvane_fuzz_objects(sorvane_fat_fuzz_disk ${CMAKE_CURRENT_LIST_DIR}/fat_fuzz_disk.cpp)
target_link_libraries(sorvane_fat_fuzz_disk PRIVATE sorvane_memory_platform)
foreach(target fuzz_fat_loader fuzz_fat_check)
  sorvane_fuzzer(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp)
  target_link_libraries(${target} PRIVATE sorvane_fat_fuzz_disk sorvane_one_partition_disk sorvane_quiet_ui
                        sorvane_memory_platform)
endforeach()
