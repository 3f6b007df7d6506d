# End-to-end: the real program under the display, driven by real X input.
if(KESTRAVEL_BUILD_GAME AND NOT KESTRAVEL_SANITIZE)
  add_test(NAME e2e.StartDrawQuit
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_program.sh $<TARGET_FILE:kestravel>
            ${CMAKE_BINARY_DIR}/res ${CMAKE_BINARY_DIR}/test-work/e2e)
  set_tests_properties(e2e.StartDrawQuit PROPERTIES LABELS e2e TIMEOUT 180 RUN_SERIAL TRUE)
  add_test(NAME e2e.StraightStageRun
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_stage.sh $<TARGET_FILE:kestravel>
            ${CMAKE_BINARY_DIR}/res ${CMAKE_BINARY_DIR}/test-work/e2e)
  set_tests_properties(e2e.StraightStageRun PROPERTIES LABELS e2e TIMEOUT 600 RUN_SERIAL TRUE)
  add_test(NAME e2e.StartupFailures
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_startup_failures.sh $<TARGET_FILE:kestravel>
            ${CMAKE_BINARY_DIR}/res ${CMAKE_BINARY_DIR}/test-work/e2e)
  set_tests_properties(e2e.StartupFailures PROPERTIES LABELS e2e TIMEOUT 180 RUN_SERIAL TRUE)
  add_test(NAME e2e.BrokenScreenEffect
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_broken_effect.sh $<TARGET_FILE:kestravel>
            ${CMAKE_BINARY_DIR}/res ${CMAKE_BINARY_DIR}/test-work/e2e)
  set_tests_properties(e2e.BrokenScreenEffect PROPERTIES LABELS e2e TIMEOUT 180 RUN_SERIAL TRUE)
endif()
