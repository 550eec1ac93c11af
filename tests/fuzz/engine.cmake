if(NOT TARGET sorvane_memory_platform)
  include(${CMAKE_SOURCE_DIR}/tests/support/memory_platform.cmake)
endif()

# Fuzz targets that open the engine run it on the memory platform layer, with the quiet ui* functions.
sorvane_fuzzer(fuzz_partition_table ${CMAKE_CURRENT_LIST_DIR}/fuzz_partition_table.cpp)
target_link_libraries(fuzz_partition_table PRIVATE sorvane_quiet_ui sorvane_memory_platform)

# The finisher of an interrupted change over a partition's last sectors.
sorvane_fuzzer(fuzz_finish_record ${CMAKE_CURRENT_LIST_DIR}/fuzz_finish_record.cpp)
target_link_libraries(fuzz_finish_record PRIVATE sorvane_quiet_ui sorvane_memory_platform)
