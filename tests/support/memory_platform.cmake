# The memory platform layer, linked as the other platform layers are: memory_platform.cpp, which provides
# DefaultPlatform(), goes into each executable as an object ahead of every library. Included by the tests
# and by the fuzz build.
add_library(sorvane_memory_platform_object OBJECT ${CMAKE_CURRENT_LIST_DIR}/memory_platform.cpp)
target_include_directories(sorvane_memory_platform_object PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvane_memory_platform_object PUBLIC sorvane_engine)
add_library(sorvane_memory_platform INTERFACE)
target_link_libraries(sorvane_memory_platform INTERFACE $<TARGET_OBJECTS:sorvane_memory_platform_object>
                      sorvane_engine)
