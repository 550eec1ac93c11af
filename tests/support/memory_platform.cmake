# The memory platform layer as a library of its own; included by the tests and by the fuzz build.
add_library(sorvane_memory_platform STATIC ${CMAKE_CURRENT_LIST_DIR}/memory_platform.cpp)
target_include_directories(sorvane_memory_platform PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvane_memory_platform PUBLIC sorvane_engine)
