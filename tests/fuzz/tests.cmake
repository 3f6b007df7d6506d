# libFuzzer target over the INI reader and merge writer: only in the clang
# AddressSanitizer build, run by ctest for a bounded time over the seed corpus.
if(KESTRAVEL_SANITIZE STREQUAL "address" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The library sources are compiled in so that the fuzzer sees their coverage.
  file(GLOB CONFIG_FUZZ_LIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/config/*.cpp)
  add_executable(config_fuzz ${CMAKE_CURRENT_LIST_DIR}/config_fuzz.cpp ${CONFIG_FUZZ_LIB_SOURCES})
  target_include_directories(config_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/config)
  target_compile_definitions(config_fuzz PRIVATE GLM_ENABLE_EXPERIMENTAL)
  target_compile_options(config_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(config_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(config_fuzz PRIVATE PkgConfig::SPDLOG PkgConfig::FMT)

  # New inputs go to a corpus in the build tree; the seeds in the source tree stay as they are.
  set(CONFIG_FUZZ_WORK ${CMAKE_BINARY_DIR}/test-work/fuzz/config)
  file(MAKE_DIRECTORY ${CONFIG_FUZZ_WORK}/corpus)
  add_test(NAME config_fuzz
    COMMAND config_fuzz -max_total_time=15 -timeout=10 -rss_limit_mb=2048
      -dict=${CMAKE_CURRENT_LIST_DIR}/ini.dict -artifact_prefix=${CONFIG_FUZZ_WORK}/
      ${CONFIG_FUZZ_WORK}/corpus ${CMAKE_CURRENT_LIST_DIR}/corpus)
  set_tests_properties(config_fuzz PROPERTIES LABELS fuzz WORKING_DIRECTORY ${CONFIG_FUZZ_WORK} TIMEOUT 120)
endif()
