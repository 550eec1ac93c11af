# The fixture of the window kit's tests on the headless display, defined once by whichever area comes first.
include_guard(GLOBAL)

add_library(sorvane_kit_fixture STATIC ${CMAKE_SOURCE_DIR}/tests/gui_kit/kit_fixture.cpp)
target_include_directories(sorvane_kit_fixture PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvane_kit_fixture PUBLIC sorvane_kit GTest::gtest)
