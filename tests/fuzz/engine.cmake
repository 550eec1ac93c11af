add_library(sorvane_fuzz_platform STATIC ${CMAKE_CURRENT_LIST_DIR}/memory_platform.cpp)
target_link_libraries(sorvane_fuzz_platform PUBLIC sorvane_engine)
target_include_directories(sorvane_fuzz_platform PUBLIC ${CMAKE_SOURCE_DIR})

# The engine calls ui* functions by name: fuzz targets that open the engine compile quiet_ui.cpp.
sorvane_fuzzer(fuzz_partition_table ${CMAKE_CURRENT_LIST_DIR}/fuzz_partition_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quiet_ui.cpp)
target_link_libraries(fuzz_partition_table PRIVATE sorvane_fuzz_platform)
