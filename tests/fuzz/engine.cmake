if(NOT TARGET sorvane_memory_platform)
  include(${CMAKE_SOURCE_DIR}/tests/support/memory_platform.cmake)
endif()

# The engine calls ui* functions by name: fuzz targets that open the engine compile quiet_ui.cpp. They run
# the engine on the memory platform layer.
sorvane_fuzzer(fuzz_partition_table ${CMAKE_CURRENT_LIST_DIR}/fuzz_partition_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quiet_ui.cpp)
target_link_libraries(fuzz_partition_table PRIVATE sorvane_memory_platform)

# The finisher of an interrupted change over a partition's last sectors.
sorvane_fuzzer(fuzz_finish_record ${CMAKE_CURRENT_LIST_DIR}/fuzz_finish_record.cpp ${CMAKE_CURRENT_LIST_DIR}/quiet_ui.cpp)
target_link_libraries(fuzz_finish_record PRIVATE sorvane_memory_platform)
