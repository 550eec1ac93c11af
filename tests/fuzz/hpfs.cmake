# HPFS volumes from outside bytes: the volume loader (usage and information) and the check.
sorvane_fuzz_objects(sorvane_hpfs_fuzz_disk ${CMAKE_CURRENT_LIST_DIR}/hpfs_fuzz_disk.cpp)
target_link_libraries(sorvane_hpfs_fuzz_disk PRIVATE sorvane_memory_platform)
foreach(target fuzz_hpfs_loader fuzz_hpfs_check)
  sorvane_fuzzer(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp)
  target_link_libraries(${target} PRIVATE sorvane_hpfs_fuzz_disk sorvane_one_partition_disk sorvane_quiet_ui
                        sorvane_memory_platform)
endforeach()
