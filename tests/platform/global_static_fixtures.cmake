# The registry suite reads the host library's slot.
if(TARGET global_static_test)
  target_link_libraries(global_static_test PRIVATE Pavix_Runtime)
endif()

# Two modules built like the real one (hidden visibility, linked with the host
# library) that ask for the same singletons, and the program that loads both.
foreach(side a b)
  add_library(kovo_global_static_lib_${side} SHARED ${CMAKE_CURRENT_LIST_DIR}/global_static_lib_${side}.cpp)
  target_link_libraries(kovo_global_static_lib_${side} PRIVATE kovo Pavix_Runtime)
  set_target_properties(kovo_global_static_lib_${side} PROPERTIES CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
endforeach()

add_executable(global_static_modules_check ${CMAKE_CURRENT_LIST_DIR}/global_static_modules_check.cpp)
target_include_directories(global_static_modules_check PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(global_static_modules_check PRIVATE kovo kovo_global_static_lib_a kovo_global_static_lib_b
                      Pavix_Runtime GTest::gtest GTest::gtest_main)
gtest_discover_tests(global_static_modules_check DISCOVERY_TIMEOUT 60)

# The console suite reaches the process's one service through the registry.
if(TARGET console_service_test)
  target_link_libraries(console_service_test PRIVATE Pavix_Runtime)
endif()
