# Two modules built like the real one (hidden visibility) that write the registry
# key of the same types, and the suite that compares their keys.
foreach(side a b)
  add_library(kovo_type_name_lib_${side} SHARED ${CMAKE_CURRENT_LIST_DIR}/type_name_lib_${side}.cpp)
  target_link_libraries(kovo_type_name_lib_${side} PRIVATE kovo)
  set_target_properties(kovo_type_name_lib_${side} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endforeach()

add_executable(type_name_modules_check ${CMAKE_CURRENT_LIST_DIR}/type_name_modules_check.cpp)
target_include_directories(type_name_modules_check PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(type_name_modules_check PRIVATE kovo kovo_type_name_lib_a kovo_type_name_lib_b
                      GTest::gtest GTest::gtest_main)
gtest_discover_tests(type_name_modules_check DISCOVERY_TIMEOUT 60)
