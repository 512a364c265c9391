# Module plumbing.
#
# QuarvenixCore/<Folder>/ becomes the static library qx_<Folder>. A folder's Module.cmake
# names the other folders it uses:   qx_module_depends(Sources Foundation Solana Ledger)
# Without one, a folder depends on Foundation only. Cycles between folders are fine:
# every module is a static library.
#
# tests/<Folder>/ becomes the GoogleTest executable test_<Folder>, linked with qx_<Folder>
# (when that module exists) and the test support library. A Tests.cmake file in the folder
# may add libraries or labels:   qx_test_depends(<Folder> Sources)  /  qx_test_labels(<Folder> io)
#
# bench/<name>.cpp becomes the Google Benchmark program bench_<name>, linked with QuarvenixKit.

set(QX_CORE_ROOT "" CACHE INTERNAL "")

# Folders that do not exist yet are skipped, so a module may name a neighbour before it
# has any code.
macro(qx_module_depends module)
  foreach(dep ${ARGN})
    if(TARGET qx_${dep} AND NOT dep STREQUAL module)
      target_link_libraries(qx_${module} PUBLIC qx_${dep})
    endif()
  endforeach()
endmacro()

function(qx_add_core_modules root)
  set(QX_CORE_ROOT ${root} CACHE INTERNAL "")
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  add_library(QuarvenixKit INTERFACE)
  set(modules "")
  foreach(folder ${folders})
    if(NOT IS_DIRECTORY ${root}/${folder})
      continue()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${root}/${folder}/*.cpp)
    if(NOT sources)
      # A folder of headers only still builds as a library, so others may link it.
      set(sources ${CMAKE_CURRENT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(qx_${folder} STATIC ${sources})
    target_include_directories(qx_${folder} PUBLIC ${root})
    target_link_libraries(qx_${folder} PUBLIC qx_thirdparty)
    if(NOT folder STREQUAL "Foundation")
      target_link_libraries(qx_${folder} PUBLIC qx_Foundation)
    endif()
    # The modules link one another in cycles; let the linker pass over a cycle often enough.
    set_property(TARGET qx_${folder} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
    target_link_libraries(QuarvenixKit INTERFACE qx_${folder})
    list(APPEND modules ${folder})
  endforeach()
  foreach(folder ${modules})
    if(EXISTS ${root}/${folder}/Module.cmake)
      set(module ${folder})
      include(${root}/${folder}/Module.cmake)
    endif()
  endforeach()
endfunction()

macro(qx_test_depends suite)
  foreach(dep ${ARGN})
    if(TARGET qx_${dep})
      target_link_libraries(test_${suite} PRIVATE qx_${dep})
    endif()
  endforeach()
endmacro()

# One label per suite: "unit" unless the suite says otherwise (io, ui). gtest_discover_tests
# cannot carry a list-valued property through to the discovered tests.
macro(qx_test_labels suite label)
  set(QX_TEST_LABELS_${suite} ${label})
endmacro()

function(qx_add_test_suites root)
  # The support library: fixture HTTP server, temp folders, fake clock and sleeper.
  file(GLOB_RECURSE support_sources CONFIGURE_DEPENDS ${root}/support/*.cpp)
  if(NOT support_sources)
    set(support_sources ${CMAKE_CURRENT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(qx_testsupport STATIC ${support_sources})
  target_include_directories(qx_testsupport PUBLIC ${root})
  # Debian builds cpp-httplib as a shared library; only the fixture server uses it.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  target_link_libraries(qx_testsupport PUBLIC qx_Foundation GTest::gtest GTest::gmock PRIVATE PkgConfig::HTTPLIB)

  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  foreach(folder ${folders})
    if(NOT IS_DIRECTORY ${root}/${folder} OR folder STREQUAL "support")
      continue()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${root}/${folder}/*.cpp)
    if(NOT sources)
      continue()
    endif()
    add_executable(test_${folder} ${sources})
    target_link_libraries(test_${folder} PRIVATE qx_testsupport GTest::gtest_main GTest::gmock)
    if(TARGET qx_${folder})
      target_link_libraries(test_${folder} PRIVATE qx_${folder})
    endif()
    set(QX_TEST_LABELS_${folder} unit)
    if(EXISTS ${root}/${folder}/Tests.cmake)
      include(${root}/${folder}/Tests.cmake)
    endif()
    gtest_discover_tests(test_${folder}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${QX_TEST_LABELS_${folder}}
                 ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()

function(qx_add_benchmarks root)
  file(GLOB benches CONFIGURE_DEPENDS ${root}/*.cpp)
  foreach(source ${benches})
    get_filename_component(name ${source} NAME_WE)
    add_executable(bench_${name} ${source})
    target_link_libraries(bench_${name} PRIVATE QuarvenixKit benchmark::benchmark_main)
  endforeach()
endfunction()
