# HPFS volumes from outside bytes: the volume loader (usage and information) and the check.
foreach(target fuzz_hpfs_loader fuzz_hpfs_check)
  sorvane_fuzzer(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp ${CMAKE_CURRENT_LIST_DIR}/hpfs_fuzz_disk.cpp
    ${CMAKE_CURRENT_LIST_DIR}/one_partition_disk.cpp ${CMAKE_CURRENT_LIST_DIR}/quiet_ui.cpp)
  target_link_libraries(${target} PRIVATE sorvane_memory_platform)
endforeach()
