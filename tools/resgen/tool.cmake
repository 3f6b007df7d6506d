# The generator of the default resources (stage, car, shaders, textures,
# sounds, config.ini, the straight test stage). The default build runs it into
# ${CMAKE_BINARY_DIR}/res, and writes loading.png beside that folder.
file(GLOB RESGEN_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
file(GLOB RESGEN_SHADERS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/shaders/*)
add_executable(kestravel_resgen ${RESGEN_SOURCES})
target_include_directories(kestravel_resgen PRIVATE ${CMAKE_SOURCE_DIR}/vehicle ${CMAKE_SOURCE_DIR}/config ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(kestravel_resgen PRIVATE GLM_ENABLE_EXPERIMENTAL)
target_link_libraries(kestravel_resgen PRIVATE PkgConfig::TINYGLTF PkgConfig::STB)

set(KESTRAVEL_RES_DIR ${CMAKE_BINARY_DIR}/res)
set(KESTRAVEL_RES_STAMP ${CMAKE_BINARY_DIR}/res.stamp)
# The main files are outputs too, so a deleted res folder is made again.
add_custom_command(
  OUTPUT ${KESTRAVEL_RES_STAMP} ${KESTRAVEL_RES_DIR}/maps/dorrow/dorrow.glb ${KESTRAVEL_RES_DIR}/cars/vesk12/vesk12.glb
         ${KESTRAVEL_RES_DIR}/config.ini ${CMAKE_BINARY_DIR}/loading.png
         ${KESTRAVEL_RES_DIR}/maps/straight/straight.glb ${KESTRAVEL_RES_DIR}/maps/straight/straight.ini
  COMMAND kestravel_resgen --shaders ${CMAKE_CURRENT_LIST_DIR}/shaders --out ${KESTRAVEL_RES_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${KESTRAVEL_RES_STAMP}
  DEPENDS kestravel_resgen ${RESGEN_SHADERS}
  COMMENT "Generating the default resources into ${KESTRAVEL_RES_DIR}"
  VERBATIM)
add_custom_target(resources ALL DEPENDS ${KESTRAVEL_RES_STAMP})
