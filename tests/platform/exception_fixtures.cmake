# A module built like the real one (hidden visibility) that raises failures and
# uses the process-wide slot, and the suite that loads it.
add_library(kovo_fixture_module SHARED ${CMAKE_CURRENT_LIST_DIR}/fixture_module.cpp)
target_link_libraries(kovo_fixture_module PRIVATE kovo Pavix_Runtime)
set_target_properties(kovo_fixture_module PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

add_executable(module_boundary_check ${CMAKE_CURRENT_LIST_DIR}/module_boundary_check.cpp)
target_include_directories(module_boundary_check PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(module_boundary_check PRIVATE kovo kovo_fixture_module Pavix_Runtime GTest::gtest GTest::gtest_main)
gtest_discover_tests(module_boundary_check DISCOVERY_TIMEOUT 60)
