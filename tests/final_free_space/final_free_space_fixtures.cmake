# The process suites generate sample projects and run the pavix program on them.
foreach(name final_free_space_process_test final_free_space_run_test)
  if(TARGET ${name})
    target_compile_definitions(${name} PRIVATE PAVIX_SAMPLE_PROJECT_PATH="$<TARGET_FILE:pavix_sample_project>"
                                               PAVIX_HOST_PATH="$<TARGET_FILE:pavix>")
    add_dependencies(${name} pavix_sample_project pavix)
  endif()
endforeach()

# The suite of special input files generates projects and runs the process in itself.
if(TARGET special_input_files_test)
  target_compile_definitions(special_input_files_test PRIVATE PAVIX_SAMPLE_PROJECT_PATH="$<TARGET_FILE:pavix_sample_project>")
  add_dependencies(special_input_files_test pavix_sample_project)
endif()
