# libFuzzer target over the replay file checks: only in the clang
# AddressSanitizer build, run by ctest for a bounded time over the seed corpus.
if(KESTRAVEL_SANITIZE STREQUAL "address" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The file checks are compiled in so that the fuzzer sees their coverage
  # (the library's copy of them is then never linked); the game library plays
  # the accepted frames through the car.
  add_executable(replay_fuzz ${CMAKE_CURRENT_LIST_DIR}/replay_fuzz.cpp ${CMAKE_SOURCE_DIR}/game/replay_file.cpp)
  target_compile_options(replay_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(replay_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(replay_fuzz PRIVATE game)

  # New inputs go to a corpus in the build tree; the seeds in the source tree stay as they are.
  set(REPLAY_FUZZ_WORK ${CMAKE_BINARY_DIR}/test-work/fuzz/replay)
  file(MAKE_DIRECTORY ${REPLAY_FUZZ_WORK}/corpus)
  add_test(NAME replay_fuzz
    COMMAND replay_fuzz -max_total_time=15 -timeout=10 -rss_limit_mb=2048 -max_len=4096
      -artifact_prefix=${REPLAY_FUZZ_WORK}/ ${REPLAY_FUZZ_WORK}/corpus ${CMAKE_CURRENT_LIST_DIR}/corpus)
  set_tests_properties(replay_fuzz PROPERTIES LABELS fuzz WORKING_DIRECTORY ${REPLAY_FUZZ_WORK} TIMEOUT 120)
endif()
