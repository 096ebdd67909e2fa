# The huge-size suite runs under an address-space limit, so that a size that
# escaped its check fails at once with an allocation failure instead of
# taking the machine's memory; each case also has a time limit. Its plain
# registration by the suite loop is replaced by one under prlimit. The
# sanitizers reserve terabytes of address space at start, so their builds run
# the suite without the limit; cases that this machine could hold skip there.
set(PAVIX_HUGE_SIZES_ADDRESS_SPACE 4294967296)
target_compile_definitions(huge_sizes_test PRIVATE PAVIX_SAMPLE_PROJECT_PATH="$<TARGET_FILE:pavix_sample_project>")
add_dependencies(huge_sizes_test pavix_sample_project)
get_property(pavix_test_includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
list(FILTER pavix_test_includes EXCLUDE REGEX "/huge_sizes_test\\[[0-9]+\\]_include\\.cmake$")
set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${pavix_test_includes})
if(NOT PAVIX_SANITIZE AND NOT PAVIX_TSAN)
  find_program(PAVIX_PRLIMIT prlimit REQUIRED)
  set_property(TARGET huge_sizes_test PROPERTY CROSSCOMPILING_EMULATOR
               ${PAVIX_PRLIMIT} --as=${PAVIX_HUGE_SIZES_ADDRESS_SPACE})
endif()
gtest_discover_tests(huge_sizes_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
