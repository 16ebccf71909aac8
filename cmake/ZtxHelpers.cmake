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
    if(ZTX_ENGINE_ONLY AND NOT dir MATCHES "^(tests/)?(Viewcore|platform/p2p|platform/url|fixtures)(/|$)")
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
  # ::testing::TempDir() is the build folder's own: the suite runs beside other builds' runs of
  # itself, which would otherwise write, read and remove the same files in /tmp.
  set(tmp ${CMAKE_BINARY_DIR}/Testing/tmp)
  file(MAKE_DIRECTORY ${tmp})
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;ZTX_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZTX_BUILD_PROGRAM_DIR=${ZTX_PROGRAM_DIR};QT_QPA_PLATFORM=offscreen;TEST_TMPDIR=${tmp};${T_ENV}")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${label}")
endfunction()

# The include check runs on the system's Python (a version manager's shim costs seconds a run).
find_program(ZTX_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZTX_PYTHON)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(ZTX_PYTHON ${Python3_EXECUTABLE} CACHE FILEPATH "Python for the build's checks" FORCE)
endif()

# The program's layered libraries (see app/CMakeLists.txt and "Build structure" in
# docs/architecture.md).
# ztx_layer(name DIRS folder... [LINKS library...]): a static library that owns the folders (from
# the repository root). Its sources are the .cpp and .h files below them, less the subfolders
# another library owns. It links LINKS publicly.
function(ztx_layer name)
  cmake_parse_arguments(L "" "" "DIRS;LINKS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ZTX_LAYERS ${name})
  set_property(GLOBAL PROPERTY ZTX_LAYER_${name}_DIRS ${L_DIRS})
  set_property(GLOBAL PROPERTY ZTX_LAYER_${name}_LINKS ${L_LINKS})
endfunction()

# ztx_layer_external(name DIRS folder... [LINKS library...]): a library made elsewhere (a stand-in,
# the watchdog) that the include check knows: the folders it owns and what it may include from.
# Once the whole tree is read, a library of that name is checked before it compiles, as the
# program's are.
function(ztx_layer_external name)
  cmake_parse_arguments(L "" "" "DIRS;LINKS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ZTX_LAYER_EXTERNALS ${name})
  set_property(GLOBAL PROPERTY ZTX_LAYER_${name}_DIRS ${L_DIRS})
  set_property(GLOBAL PROPERTY ZTX_LAYER_${name}_LINKS ${L_LINKS})
endfunction()

# The include check of one library as the target <name>_includes, touching a stamp when it passes.
function(ztx_include_check name)
  set(stamp ${CMAKE_BINARY_DIR}/layers/${name}.ok)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${ZTX_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/check_includes.py
            --root ${CMAKE_SOURCE_DIR} --manifest ${ZTX_LAYERS_MANIFEST} --library ${name} --stamp ${stamp}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/check_includes.py ${ZTX_LAYERS_MANIFEST} ${ARGN}
    COMMENT "Checking the includes of ${name}"
    VERBATIM)
  add_custom_target(${name}_includes DEPENDS ${stamp})
endfunction()

# Deferred to the end of the top folder: an external library is made after the program's.
function(ztx_include_check_external name)
  if(NOT TARGET ${name})
    return()
  endif()
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()  # headers only: checked where they are included and by layers_check_includes
  endif()
  get_property(dirs GLOBAL PROPERTY ZTX_LAYER_${name}_DIRS)
  set(sources "")
  foreach(d IN LISTS dirs)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp ${CMAKE_SOURCE_DIR}/${d}/*.h)
    list(APPEND sources ${found})
  endforeach()
  ztx_include_check(${name} ${sources})
  add_dependencies(${name} ${name}_includes)
endfunction()

# ztx_build_layers([ROOTS folder...] [EXEMPT file...]): makes the libraries named by ztx_layer,
# writes the layout for cmake/check_includes.py and checks each library's includes before it
# compiles. A source below ROOTS that no library owns (and not EXEMPT) stops the configure.
# Sets ZTX_LAYER_LIBRARIES (made libraries, lowest first) in the caller's scope and the cache
# entry ZTX_LAYERS_MANIFEST.
function(ztx_build_layers)
  cmake_parse_arguments(B "" "" "ROOTS;EXEMPT" ${ARGN})
  get_property(layers GLOBAL PROPERTY ZTX_LAYERS)
  get_property(externals GLOBAL PROPERTY ZTX_LAYER_EXTERNALS)
  set(owned "")
  foreach(n IN LISTS layers externals)
    get_property(dirs GLOBAL PROPERTY ZTX_LAYER_${n}_DIRS)
    list(APPEND owned ${dirs})
  endforeach()

  foreach(r IN LISTS B_ROOTS)
    file(GLOB_RECURSE found RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${r}/*.cpp ${CMAKE_SOURCE_DIR}/${r}/*.h)
    foreach(f IN LISTS found)
      set(hit FALSE)
      foreach(o IN LISTS owned)
        if(f MATCHES "^${o}/")
          set(hit TRUE)
          break()
        endif()
      endforeach()
      if(NOT hit AND NOT f IN_LIST B_EXEMPT)
        message(FATAL_ERROR "${f} belongs to no library: name its folder in a ztx_layer() of app/CMakeLists.txt")
      endif()
    endforeach()
  endforeach()

  set(manifest "# Written by ztx_build_layers (cmake/ZtxHelpers.cmake); read by cmake/check_includes.py.\n")
  string(APPEND manifest "search . platform Viewcore/include\n")
  string(APPEND manifest "engine-public Viewcore/include\nengine-private Viewcore/src\n")
  foreach(n IN LISTS externals)
    get_property(dirs GLOBAL PROPERTY ZTX_LAYER_${n}_DIRS)
    get_property(links GLOBAL PROPERTY ZTX_LAYER_${n}_LINKS)
    list(JOIN dirs " " d)
    list(JOIN links " " l)
    string(APPEND manifest "external ${n} ${d}\nlinks ${n} ${l}\n")
    # A deferred call reads its variables when it runs: the name goes in as text.
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL ztx_include_check_external [[${n}]])")
  endforeach()

  set(made "")
  set(ZTX_LAYERS_MANIFEST ${CMAKE_BINARY_DIR}/layers/layers.txt)
  foreach(n IN LISTS layers)
    get_property(dirs GLOBAL PROPERTY ZTX_LAYER_${n}_DIRS)
    get_property(links GLOBAL PROPERTY ZTX_LAYER_${n}_LINKS)
    set(sources "")
    foreach(d IN LISTS dirs)
      # Subfolders of d that another library owns.
      set(others "")
      foreach(o IN LISTS owned)
        if(o MATCHES "^${d}/")
          list(APPEND others ${o})
        endif()
      endforeach()
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp ${CMAKE_SOURCE_DIR}/${d}/*.h)
      foreach(o IN LISTS others)
        list(FILTER found EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${o}/")
      endforeach()
      list(APPEND sources ${found})
    endforeach()
    list(JOIN dirs " " d)
    string(APPEND manifest "library ${n} ${d}\n")
    list(JOIN links " " l)
    string(APPEND manifest "links ${n} ${l}\n")
    if(NOT sources)
      continue()
    endif()
    add_library(${n} STATIC ${sources})
    target_link_libraries(${n} PUBLIC ${links})
    list(APPEND made ${n})

    ztx_include_check(${n} ${sources})
    add_dependencies(${n} ${n}_includes)
  endforeach()

  # Rewritten only when it changes, so the checks do not run again for nothing.
  file(WRITE ${ZTX_LAYERS_MANIFEST}.new "${manifest}")
  configure_file(${ZTX_LAYERS_MANIFEST}.new ${ZTX_LAYERS_MANIFEST} COPYONLY)

  set(ZTX_LAYER_LIBRARIES ${made} PARENT_SCOPE)
  set(ZTX_LAYERS_MANIFEST ${ZTX_LAYERS_MANIFEST} CACHE INTERNAL "The program's layout for cmake/check_includes.py")
endfunction()
