# Shared-library fixtures and the suites that need them.
include(${CMAKE_CURRENT_LIST_DIR}/type_name_fixtures.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/exception_fixtures.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/global_static_fixtures.cmake OPTIONAL)
