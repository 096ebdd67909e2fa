# The stub module, the host built from the same source over it, and what the
# host suite needs to find both programs and to ask the real module which
# processes it holds.
add_library(pavix_stub_module SHARED ${CMAKE_CURRENT_LIST_DIR}/stub_process_module.cpp)
target_include_directories(pavix_stub_module PUBLIC ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(pavix_stub_module PUBLIC kovo PRIVATE pavix_version)
set_target_properties(pavix_stub_module PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

add_executable(pavix_stub_host ${CMAKE_SOURCE_DIR}/platform/host/pavix_main.cpp)
target_link_libraries(pavix_stub_host PRIVATE kovo pavix_version pavix_stub_module)

target_compile_definitions(pavix_host_test PRIVATE PAVIX_HOST_PATH="$<TARGET_FILE:pavix>"
                                                   PAVIX_STUB_HOST_PATH="$<TARGET_FILE:pavix_stub_host>")
target_link_libraries(pavix_host_test PRIVATE Pavix_Skybox pavix_version)
add_dependencies(pavix_host_test pavix pavix_stub_host)

# The installed host and module, run from a scratch prefix.
add_test(NAME HostInstallTest.RunsFromAMovedPrefix
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_COMMAND} ${CMAKE_READELF}
                 ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(HostInstallTest.RunsFromAMovedPrefix PROPERTIES TIMEOUT 120)
