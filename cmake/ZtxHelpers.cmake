# Adds every folder below TOP that holds a CMakeLists.txt. Only leaf folders carry one,
# so owners of sibling folders never edit a shared list.
function(ztx_add_leaf_dirs top)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${top})
    return()
  endif()
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${top}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(f IN LISTS lists)
    get_filename_component(dir ${f} DIRECTORY)
    if(ZTX_ENGINE_ONLY AND NOT dir MATCHES "^(tests/)?(Viewcore|platform/p2p|fixtures)(/|$)")
      continue()
    endif()
    if(ZTX_SANITIZE_THREAD AND dir MATCHES "^tests/" AND NOT dir MATCHES "^tests/(Viewcore|live|platform|fixtures)(/|$)")
      continue()
    endif()
    add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
  endforeach()
endfunction()

# ztx_add_gtest(NAME n SOURCES ... [LIBS ...] [LABELS one-label] [ENV VAR=value ...] [TIMEOUT s])
# One GoogleTest program under CTest. ZTX_HOME points at a private program folder per test
# program, so tests never touch the build's bin/.
function(ztx_add_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZTX_TEST_BIN_DIR}
                                              BUILD_RPATH "${ZTX_PROGRAM_DIR}")
  target_compile_definitions(${T_NAME} PRIVATE ZTX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               ZTX_PROGRAM_DIR="${ZTX_PROGRAM_DIR}")
  # Discovered tests lose list-valued properties, so the environment is set by running each
  # test (and the discovery) through env(1).
  set(label "")
  if(T_LABELS)
    list(GET T_LABELS 0 label)
  endif()
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;ZTX_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZTX_BUILD_PROGRAM_DIR=${ZTX_PROGRAM_DIR};QT_QPA_PLATFORM=offscreen;${T_ENV}")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${label}")
endfunction()
