# libFuzzer target over the glTF decoding (parse, bounds checks, vertex and
# index lists): only in the clang AddressSanitizer build, run by ctest for a
# bounded time over the seed corpus.
if(KESTRAVEL_SANITIZE STREQUAL "address" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The reader is compiled in so that the fuzzer sees its coverage; the rest comes from the engine library.
  add_executable(gltf_fuzz ${CMAKE_CURRENT_LIST_DIR}/gltf_fuzz.cpp ${CMAKE_SOURCE_DIR}/Corvane/gltf_reader.cpp)
  target_compile_options(gltf_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(gltf_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(gltf_fuzz PRIVATE Corvane)

  # New inputs go to a corpus in the build tree; the seeds in the source tree stay as they are.
  set(GLTF_FUZZ_WORK ${CMAKE_BINARY_DIR}/test-work/fuzz/gltf)
  file(MAKE_DIRECTORY ${GLTF_FUZZ_WORK}/corpus)
  add_test(NAME gltf_fuzz
    COMMAND gltf_fuzz -max_total_time=15 -timeout=10 -rss_limit_mb=2048 -max_len=65536
      -artifact_prefix=${GLTF_FUZZ_WORK}/ ${GLTF_FUZZ_WORK}/corpus ${CMAKE_CURRENT_LIST_DIR}/corpus)
  set_tests_properties(gltf_fuzz PROPERTIES LABELS fuzz WORKING_DIRECTORY ${GLTF_FUZZ_WORK} TIMEOUT 120)
endif()
