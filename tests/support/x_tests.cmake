# The helpers of the tests under Xvfb, defined once by whichever X test area comes first: screenshots read
# back from the X server, input through xdotool, windows' desktop properties through xprop, and a running
# program of the graphical front end followed through its trace file. Each executable that links the session helpers compiles the small
# screenshot_path.cpp itself, with its own SCREENSHOT_DIR.
include_guard(GLOBAL)
find_package(PNG REQUIRED)

add_library(sorvane_x_test_tools STATIC ${CMAKE_SOURCE_DIR}/tests/gui_kit_x/screenshot.cpp
  ${CMAKE_SOURCE_DIR}/tests/gui_kit_x/x_input.cpp ${CMAKE_SOURCE_DIR}/tests/gui_kit_x/x_desktop.cpp)
target_include_directories(sorvane_x_test_tools PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sorvane_x_test_tools PUBLIC sorvane_kit_fltk sorvane_test_tools PNG::PNG GTest::gtest)

add_library(sorvane_x_session STATIC ${CMAKE_SOURCE_DIR}/tests/gui_x/x_session.cpp)
target_link_libraries(sorvane_x_session PUBLIC sorvane_x_test_tools)
target_compile_definitions(sorvane_x_session PRIVATE KVSORV_PATH="$<TARGET_FILE:kvsorv>")
target_sources(sorvane_x_session INTERFACE ${CMAKE_SOURCE_DIR}/tests/gui_x/screenshot_path.cpp)
