# The conversion's parser of outside bytes: attribute sets as "EA DATA. SF" stores them.
sorvane_fuzzer(fuzz_ea_set ${CMAKE_CURRENT_LIST_DIR}/fuzz_ea_set.cpp)
# The memory layer provides the DefaultPlatform() the engine asks for.
target_link_libraries(fuzz_ea_set PRIVATE sorvane_quiet_ui sorvane_engine sorvane_memory_platform)
