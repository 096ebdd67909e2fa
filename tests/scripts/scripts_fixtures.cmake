# The shell scripts' own checks, run over copies of the scripts with stand-in
# programs: they build nothing and touch nothing of the tree. The time limit
# ends a run that would wait on a prompt instead of failing.
add_test(NAME DemoScriptTest.ChecksArgumentsBeforeAnything
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo_args_test.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(DemoScriptTest.ChecksArgumentsBeforeAnything PROPERTIES TIMEOUT 60)
