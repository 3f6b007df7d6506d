# End-to-end: the tuning interface shown in the real program.
if(KESTRAVEL_BUILD_GAME AND NOT KESTRAVEL_SANITIZE)
  add_test(NAME e2e.TuningGuiScreenshot
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_tuning_gui.sh $<TARGET_FILE:kestravel>
            ${CMAKE_BINARY_DIR}/res ${CMAKE_BINARY_DIR}/test-work/e2e)
  set_tests_properties(e2e.TuningGuiScreenshot PROPERTIES LABELS e2e TIMEOUT 180 RUN_SERIAL TRUE)
endif()
