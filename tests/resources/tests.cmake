# The generated default resources (tools/resgen): model naming rules and
# capacities, the glTF validator, shaders compiled by the engine, sound clips,
# config.ini, determinism, and a picture of the stage from the start.
if(KESTRAVEL_BUILD_GAME AND NOT KESTRAVEL_SANITIZE)
  # The resources folder the default build generates (tools/resgen/tool.cmake).
  set(RESOURCE_TEST_RES_DIR ${CMAKE_BINARY_DIR}/res)
  set(RESOURCE_TEST_DEFS
    KESTRAVEL_RES_DIR="${RESOURCE_TEST_RES_DIR}"
    KESTRAVEL_RESGEN="$<TARGET_FILE:kestravel_resgen>"
    KESTRAVEL_RESGEN_SHADERS="${CMAKE_SOURCE_DIR}/tools/resgen/shaders")

  add_executable(resources_tests ${CMAKE_CURRENT_LIST_DIR}/resource_files_test.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/resource_model.cpp)
  target_include_directories(resources_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/vehicle)
  target_compile_definitions(resources_tests PRIVATE ${RESOURCE_TEST_DEFS})
  target_link_libraries(resources_tests PRIVATE test_main PkgConfig::TINYGLTF
                                                PkgConfig::SNDFILE)
  add_dependencies(resources_tests resources kestravel_resgen)
  gtest_discover_tests(resources_tests
    WORKING_DIRECTORY ${TEST_WORK_DIR}/unit
    PROPERTIES LABELS resources
    DISCOVERY_TIMEOUT 60)
  kestravel_whole_program_tests(resources_tests LABELS resources)

  file(GLOB RESOURCE_GL_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_gl_test.cpp)
  if(RESOURCE_GL_TEST_SOURCES)
    add_executable(resources_gl_tests ${RESOURCE_GL_TEST_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/resource_model.cpp)
    target_include_directories(resources_gl_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/vehicle)
    target_compile_definitions(resources_gl_tests PRIVATE ${RESOURCE_TEST_DEFS}
      KESTRAVEL_ARTIFACT_DIR="${CMAKE_BINARY_DIR}/test-artifacts")
    target_link_libraries(resources_gl_tests PRIVATE test_main PkgConfig::TINYGLTF)
    add_dependencies(resources_gl_tests resources)
    gtest_discover_tests(resources_gl_tests
      WORKING_DIRECTORY ${TEST_WORK_DIR}/gl
      PROPERTIES LABELS "gl;resources"
      DISCOVERY_TIMEOUT 60)
    kestravel_whole_program_tests(resources_gl_tests LABELS gl resources)
  endif()

  # The Khronos validator, run with the machine's Node.js; skipped when either is missing.
  add_test(NAME resources.GltfValidator
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_gltf_validator.sh ${CMAKE_SOURCE_DIR}/tools/node_modules
            ${RESOURCE_TEST_RES_DIR}/maps/dorrow/dorrow.glb ${RESOURCE_TEST_RES_DIR}/cars/vesk12/vesk12.glb)
  set_tests_properties(resources.GltfValidator PROPERTIES LABELS resources SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
