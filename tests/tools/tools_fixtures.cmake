# Suites of the developer tools run the built programs: they link the common
# library (to read back what a tool wrote) and learn each program's path.
file(GLOB KOVO_TOOLS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
foreach(source ${KOVO_TOOLS_TEST_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  target_link_libraries(${name} PRIVATE pavix_common)
  target_compile_definitions(${name} PRIVATE PAVIX_SAMPLE_PROJECT_PATH="$<TARGET_FILE:pavix_sample_project>")
  add_dependencies(${name} pavix_sample_project)
endforeach()
