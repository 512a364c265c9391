# Build plumbing for the core, the test suites and the benchmarks.
#
# QuarvenixCore/ is one static library, QuarvenixKit: its folders organise the code, the
# direction of includes between them is kept by the include-rules test in tests/Architecture.
#
# tests/<Folder>/ becomes the GoogleTest executable test_<Folder>, linked with QuarvenixKit and
# the test support library. Each executable runs as a few CTest shards (one process each, so
# the sanitizers start once per shard, not once per test); a failing shard names its suite.
# A Tests.cmake file in the folder may set the label, the number of shards and the cost (the
# seconds a shard takes; CTest starts the costly shards first, so a fresh clone's run is not
# left waiting on one long suite at its end):
#   qx_test_labels(<Folder> io)      qx_test_shards(<Folder> 3)      qx_test_cost(<Folder> 20)
#
# Every test executable reuses one precompiled header (the standard library, nlohmann/json and
# GoogleTest), made once.
#
# bench/<name>.cpp becomes the Google Benchmark program bench_<name>, linked with QuarvenixKit.

# The core compiles as a unity build: its sources in batches, each batch one translation unit,
# which halves the compile time of a cold build. It also means that names local to one source
# file (in an anonymous namespace) must be unique across the core: a new clash fails at once.
option(QX_UNITY "Compile the core library in batches of sources (a unity build)" ON)
set(QX_UNITY_BATCH_KB 96 CACHE STRING "Kilobytes of the core's sources compiled together in one unity batch")
# The dev preset (clang, -O0 under the sanitizers) takes 192: its largest batch then needs 0.8 GB
# of compiler memory, and the core compiles in a quarter less CPU time, reading each header half
# as often.
# The test executables compile the same way, folder by folder (a third of the time they took
# file by file). The files of a folder then share one anonymous namespace: a file whose local
# names (helpers, constants, using declarations) would clash with another's, or whose helper
# would be taken for an overload of another file's, keeps them in a namespace named after the
# file inside its anonymous one. Macros have no namespace: one a test file defines must mean
# the same in every file of its folder. GoogleTest's suite and test names are unique anyway.
set(QX_TEST_UNITY_BATCH_KB 128 CACHE STRING "Kilobytes of one folder's test sources compiled together in one unity batch")
# The dev preset takes 256: the suites' objects then compile in a fifth less CPU time, the largest
# (the review's, whole in one batch) in 0.85 GB of compiler memory.

# The application's sources batch the same way (Apps/Quarvenix/CMakeLists.txt). The dev preset
# takes 192: each batch parses the Qt and model headers once, which cost about 8 CPU-s a batch
# at -O0 under the sanitizers, and its largest batch then needs about 1.1 GB of compiler memory.
set(QX_APP_UNITY_BATCH_KB 64 CACHE STRING "Kilobytes of the application's sources compiled together in one unity batch")

# Turns on the unity build of a test executable.
function(qx_test_unity target)
  qx_unity_by_weight(${target} ${QX_TEST_UNITY_BATCH_KB})
endfunction()

# The objects that need the most compiler memory (a batch of the application's tests takes
# 1–2 GB) share a Ninja pool sized by the machine's memory, so a build with -j equal to the
# cores cannot exhaust it on a machine with little memory per core; lighter objects fill the
# other jobs.
cmake_host_system_information(RESULT QX_MEMORY_MB QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR QX_HEAVY_JOBS "${QX_MEMORY_MB} / 3072")
if(QX_HEAVY_JOBS LESS 1)
  set(QX_HEAVY_JOBS 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS qx_heavy=${QX_HEAVY_JOBS})
function(qx_heavy_objects target)
  set_property(TARGET ${target} PROPERTY JOB_POOL_COMPILE qx_heavy)
endfunction()

# Batches a target's sources by weight, not by count: sources in path order (a folder's files
# stay together and share their headers) go into one translation unit until their size in
# kilobytes reaches the budget, so one batch of heavy files cannot outgrow the compiler's
# memory while light files still share a batch. A source larger than the budget is compiled
# alone, and so is one marked SKIP_UNITY_BUILD_INCLUSION.
function(qx_unity_by_weight target budget)
  if(NOT QX_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(batch 0)
  set(weight 0)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source ${folder}/${source})
    endif()
    get_source_file_property(alone ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      continue()
    endif()
    file(SIZE ${source} size)
    math(EXPR size "(${size} + 1023) / 1024")
    math(EXPR total "${weight} + ${size}")
    if(weight GREATER 0 AND total GREATER budget)
      math(EXPR batch "${batch} + 1")
      set(weight 0)
    endif()
    math(EXPR weight "${weight} + ${size}")
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${batch})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# The dev preset links the sanitized core into the test suites, the benchmark programs and the
# fuzz targets as one shared library: each of some eighty programs carried a copy of it, about
# 200 MB to link and to store each time. The installed programs (QX_STATIC_CORE, set in
# cmake/Install.cmake) keep it inside, so the installed tree needs no library folder; all of it
# is compiled once, position-independent, as QuarvenixKitObjects.
option(QX_SHARED_CORE "Link the test suites, benchmarks and fuzz targets with a shared core" OFF)

# A build made once from a fresh clone (CI's) can compile the project's own most included
# headers once as well, in the precompiled headers: each batch parsed them again, a sixth to a
# quarter of its compile time. A build made again after edits keeps them out, so that a change
# to one of them still rebuilds only the batches that include it.
option(QX_PCH_OWN_HEADERS "Put the project's most included headers in the precompiled headers (a build made once)" OFF)
set(QX_CORE_OWN_PCH "")
if(QX_PCH_OWN_HEADERS)
  foreach(header Records/RoundTrip.h Records/Insight.h Records/Review.h Records/AdoptedRule.h Rules/FactBook.h
                 Review/Reviewer.h Sample/SampleReviewer.h)
    list(APPEND QX_CORE_OWN_PCH ${CMAKE_SOURCE_DIR}/QuarvenixCore/${header})
  endforeach()
endif()

function(qx_add_core root)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${root}/*.cpp)
  add_library(QuarvenixKitObjects OBJECT ${sources})
  # Boost.Beast's streams need about a gigabyte of compiler memory alone: each kind of web
  # socket compiles on its own, not beside a batch of other sources.
  set_source_files_properties(${root}/Foundation/WebSocketPlain.cpp ${root}/Foundation/WebSocketSecure.cpp
                              TARGET_DIRECTORY QuarvenixKitObjects PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  # The inner loops that the review, the checks and the resamplings spend their time in slow
  # down far more than the rest of the code unoptimised under the sanitizers (Keccak some 200
  # times against release): the heaviest test suites spent most of their time there. So do
  # the made-up population and its compressed file, which each start of the render harness
  # builds and reads back (some seconds of each start). An
  # unoptimised sanitized build compiles them optimised, still instrumented, each on its own (a
  # precompiled header must match its user's optimisation). A source goes in only where every
  # test still gets the same bits: the wide draws stay out, as their tests compare sums holding
  # NaN bit for bit with sums computed unoptimised, and an optimiser may return either NaN
  # operand of an addition.
  if(QX_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(hot ${root}/Foundation/Keccak.cpp ${root}/Foundation/BatchShuffle.cpp
        ${root}/Habits/SliceCuts.cpp ${root}/Regimes/MarketHours.cpp ${root}/Reports/HoldBook.cpp
        ${root}/Trades/TradeTypes.cpp ${root}/Foundation/LZFSE.cpp ${root}/Regimes/PopulationCheck.cpp
        ${root}/Regimes/PopulationFile.cpp ${root}/Rules/RotationLinks.cpp)
    set_source_files_properties(${hot} TARGET_DIRECTORY QuarvenixKitObjects PROPERTIES
                                SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS -O2)
  endif()
  qx_unity_by_weight(QuarvenixKitObjects ${QX_UNITY_BATCH_KB})
  # Each batch parsed the JSON library and the standard headers of the records again: made once,
  # they took a batch 1.3 CPU-s less (4 % side by side). Outside headers only, so a change to
  # the core's own headers still rebuilds only the batches that include them.
  target_precompile_headers(QuarvenixKitObjects PRIVATE
    <algorithm> <chrono> <cstdint> <filesystem> <functional> <future> <iterator> <map> <memory>
    <mutex> <optional> <set> <string> <string_view> <unordered_map> <unordered_set> <variant>
    <vector> <nlohmann/json.hpp> <boost/container/small_vector.hpp> ${QX_CORE_OWN_PCH})
  qx_pch_options(QuarvenixKitObjects)
  # With clang the code of the header's inline functions and of the templates it instantiates
  # (the JSON library's above all) is compiled once, into an object of its own that both the
  # static and the shared core carry, in place of once in every batch: side by side, batches
  # compiled in 10 to 25 % less CPU time (a seventh on average; the object itself takes 4 CPU-s).
  qx_pch_code(QuarvenixKitObjects)
  target_include_directories(QuarvenixKitObjects PUBLIC ${root})
  target_link_libraries(QuarvenixKitObjects PUBLIC qx_thirdparty)
  add_library(QuarvenixKitStatic STATIC)
  target_link_libraries(QuarvenixKitStatic PUBLIC QuarvenixKitObjects)
  # The header's code object holds every inline function of the outside headers, some calling
  # what the system's libraries keep to themselves (a private constructor of the standard
  # library's paths): it is compiled a function to a section, in an archive of its own, and what
  # links it drops the sections nothing reaches. The shared core keeps its symbols to itself, so
  # that they are no roots of its own collection and each program still resolves its own copies.
  get_target_property(core_pch_code QuarvenixKitObjects QX_PCH_CODE_OBJECT)
  if(core_pch_code)
    add_library(QuarvenixKitHeaderCode STATIC ${core_pch_code})
    set_target_properties(QuarvenixKitHeaderCode PROPERTIES LINKER_LANGUAGE CXX)
    target_link_options(QuarvenixKitHeaderCode INTERFACE -Wl,--gc-sections)
    target_link_libraries(QuarvenixKitStatic PUBLIC QuarvenixKitHeaderCode)
  endif()
  set_target_properties(QuarvenixKitStatic PROPERTIES OUTPUT_NAME QuarvenixKit)
  # QuarvenixKit is what every library and program links: the static core, or the shared one
  # for a program that does not ask for the static core when QX_SHARED_CORE is on.
  add_library(QuarvenixKit INTERFACE)
  if(QX_SHARED_CORE)
    set_target_properties(QuarvenixKitObjects PROPERTIES POSITION_INDEPENDENT_CODE ON)
    add_library(QuarvenixKitShared SHARED)
    target_link_libraries(QuarvenixKitShared PUBLIC QuarvenixKitObjects)
    if(core_pch_code)
      target_link_libraries(QuarvenixKitShared PRIVATE QuarvenixKitHeaderCode)
      target_link_options(QuarvenixKitShared PRIVATE -Wl,--exclude-libs,libQuarvenixKitHeaderCode.a)
    endif()
    set_target_properties(QuarvenixKitShared PROPERTIES OUTPUT_NAME QuarvenixKitShared)
    target_link_libraries(QuarvenixKit INTERFACE
      $<IF:$<BOOL:$<TARGET_PROPERTY:QX_STATIC_CORE>>,QuarvenixKitStatic,QuarvenixKitShared>)
  else()
    target_link_libraries(QuarvenixKit INTERFACE QuarvenixKitStatic)
  endif()

  # The core's resources (Resources/*.bin, *.json, and the EVM vault contract's creation code from
  # OnChain/EVMVault/) go into its bundle folder beside the programs and test executables, where the
  # core looks for them.
  file(GLOB resources CONFIGURE_DEPENDS ${root}/Resources/*.bin ${root}/Resources/*.json
       ${CMAKE_SOURCE_DIR}/OnChain/EVMVault/*.bin)
  foreach(resource ${resources})
    get_filename_component(name ${resource} NAME)
    configure_file(${resource} ${CMAKE_BINARY_DIR}/Quarvenix_QuarvenixCore.bundle/${name} COPYONLY)
  endforeach()
endfunction()

# One label per suite: "unit" unless the suite says otherwise (io, ui).
macro(qx_test_labels suite label)
  set(QX_TEST_LABELS_${suite} ${label})
endmacro()

macro(qx_test_shards suite count)
  set(QX_TEST_SHARDS_${suite} ${count})
endmacro()

macro(qx_test_cost suite seconds)
  set(QX_TEST_COST_${suite} ${seconds})
endmacro()

# The headers nearly every test includes, compiled once.
set(QX_TEST_PCH
  <algorithm> <chrono> <cmath> <cstdint> <filesystem> <functional> <map> <memory> <optional> <set>
  <string> <string_view> <thread> <unordered_map> <utility> <variant> <vector>
  <nlohmann/json.hpp> <gtest/gtest.h> <gmock/gmock.h> ${QX_CORE_OWN_PCH})

# ccache can reuse objects built with a precompiled header only when clang leaves the header's
# time stamp out of it.
function(qx_pch_options target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()

# With clang, the code of the precompiled header's inline functions and of the templates it
# instantiates (GoogleTest's, the JSON library's, the standard library's) is compiled once, into
# an object of its own, in place of once in every translation unit that includes the header:
# the core suites' objects compile in about a seventh less CPU time. The object holds code no
# test calls, some of it calling what the system's GoogleTest library was built without (its
# char8_t printers), so it is compiled a function to a section and the programs that link it
# drop the sections nothing reaches. The core's header gets the same treatment (qx_add_core).
option(QX_PCH_CODE "Compile the code of the test suites' and the core's precompiled headers once (clang)" ON)
function(qx_pch_code target)
  if(NOT QX_PCH_CODE OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  target_compile_options(${target} PRIVATE -fpch-codegen)
  set(pch ${CMAKE_BINARY_DIR}/CMakeFiles/${target}.dir/cmake_pch.hxx.pch)
  set(code ${CMAKE_BINARY_DIR}/CMakeFiles/${target}.dir/cmake_pch_code.o)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  # Ninja knows the header as the output of the target's own rule, so the object waits for the
  # header alone, not for every object of the target (the core's would wait for the whole core);
  # other generators order it after the target.
  set(after ${pch})
  if(NOT CMAKE_GENERATOR MATCHES "Ninja")
    list(PREPEND after ${target})
  endif()
  set(pic $<$<BOOL:$<TARGET_PROPERTY:${target},POSITION_INDEPENDENT_CODE>>:${CMAKE_CXX_COMPILE_OPTIONS_PIC}>)
  add_custom_command(OUTPUT ${code}
    COMMAND ${CMAKE_CXX_COMPILER} ${flags} "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>" "${pic}"
            ${CMAKE_CXX20_STANDARD_COMPILE_OPTION} -ffunction-sections -c ${pch} -o ${code}
    DEPENDS ${after}
    COMMENT "Compiling the code of ${target}'s precompiled header"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${target}_code DEPENDS ${code})
  set_property(TARGET ${target} PROPERTY QX_PCH_CODE_OBJECT ${code})
endfunction()

function(qx_link_pch_code target pch_target)
  get_target_property(code ${pch_target} QX_PCH_CODE_OBJECT)
  if(NOT code)
    return()
  endif()
  add_dependencies(${target} ${pch_target}_code)
  target_link_libraries(${target} PRIVATE ${code})
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
endfunction()

function(qx_add_test_suites root)
  # The support library: fixture HTTP server, temp folders, fake clock and sleeper.
  file(GLOB_RECURSE support_sources CONFIGURE_DEPENDS ${root}/support/*.cpp)
  add_library(qx_testsupport STATIC ${support_sources})
  target_include_directories(qx_testsupport PUBLIC ${root})
  # Debian builds cpp-httplib as a shared library; only the fixture server uses it.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  target_link_libraries(qx_testsupport PUBLIC QuarvenixKit GTest::gtest GTest::gmock PRIVATE PkgConfig::HTTPLIB)

  # The shared precompiled header is made by a target of its own, compiled with exactly the
  # flags of the test executables: the support library's own (cpp-httplib's definitions)
  # would make GCC refuse the header in every test. Its empty source is left untouched
  # when present: written again at every configure, it was compiled again and every suite
  # relinked.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/qx_testpch.cpp CONTENT "")
  add_library(qx_testpch STATIC ${CMAKE_BINARY_DIR}/qx_testpch.cpp)
  target_link_libraries(qx_testpch PRIVATE QuarvenixKit GTest::gtest GTest::gmock)
  target_include_directories(qx_testpch PRIVATE ${root})
  target_precompile_headers(qx_testpch PRIVATE ${QX_TEST_PCH})
  qx_pch_options(qx_testpch)
  qx_pch_code(qx_testpch)

  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  foreach(folder ${folders})
    # tests/App is the application's suite, added by qx_add_app_tests (cmake/AppTests.cmake);
    # tests/Scenario runs the whole program, added by qx_add_scenario_tests, and
    # tests/EndToEnd the installed programs, added by qx_add_end_to_end_tests.
    if(NOT IS_DIRECTORY ${root}/${folder} OR folder STREQUAL "support" OR folder STREQUAL "App"
       OR folder STREQUAL "Scenario" OR folder STREQUAL "EndToEnd")
      continue()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${root}/${folder}/*.cpp)
    # A folder's Programs/ holds small programs its suite starts, each made by its Tests.cmake.
    list(FILTER sources EXCLUDE REGEX "/Programs/")
    if(NOT sources)
      continue()
    endif()
    add_executable(test_${folder} ${sources})
    target_link_libraries(test_${folder} PRIVATE qx_testsupport GTest::gtest_main GTest::gmock)
    target_precompile_headers(test_${folder} REUSE_FROM qx_testpch)
    qx_pch_options(test_${folder})
    qx_link_pch_code(test_${folder} qx_testpch)
    qx_test_unity(test_${folder})
    set(QX_TEST_LABELS_${folder} unit)
    set(QX_TEST_SHARDS_${folder} 1)
    set(QX_TEST_COST_${folder} 0)
    if(EXISTS ${root}/${folder}/Tests.cmake)
      include(${root}/${folder}/Tests.cmake)
    endif()
    set(shards ${QX_TEST_SHARDS_${folder}})
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      if(shards EQUAL 1)
        set(name ${folder})
      else()
        math(EXPR number "${index} + 1")
        set(name ${folder}.${number}of${shards})
      endif()
      add_test(NAME ${name} COMMAND test_${folder} --gtest_brief=1)
      set_tests_properties(${name} PROPERTIES
        LABELS ${QX_TEST_LABELS_${folder}}
        COST ${QX_TEST_COST_${folder}}
        ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endforeach()
  endforeach()
endfunction()

# The benchmark programs that link the core alone share one precompiled header of the outside
# headers the core's own bring (each one parsed the JSON library, the standard headers and
# Google Benchmark again, most of its compile time); the first of them makes it. Those of the
# application take its header instead, and bench_Keccak under the sanitizers has flags of its
# own (below), which the header would not match.
set(QX_BENCH_PCH
  <algorithm> <array> <chrono> <cmath> <cstdint> <cstdlib> <filesystem> <functional> <future>
  <map> <memory> <mutex> <optional> <set> <string> <string_view> <unordered_map> <unordered_set>
  <utility> <variant> <vector> <nlohmann/json.hpp> <boost/container/small_vector.hpp>
  <benchmark/benchmark.h>)

function(qx_add_benchmarks root)
  file(GLOB benches CONFIGURE_DEPENDS ${root}/*.cpp)
  set(pch_owner "")
  foreach(source ${benches})
    get_filename_component(name ${source} NAME_WE)
    add_executable(bench_${name} ${source})
    target_link_libraries(bench_${name} PRIVATE QuarvenixKit benchmark::benchmark_main)
    if(NOT name MATCHES "^App" AND NOT (QX_SANITIZE AND name STREQUAL "Keccak"))
      if(pch_owner)
        target_precompile_headers(bench_${name} REUSE_FROM ${pch_owner})
      else()
        set(pch_owner bench_${name})
        target_precompile_headers(bench_${name} PRIVATE ${QX_BENCH_PCH})
      endif()
      qx_pch_options(bench_${name})
    endif()
    # bench/App*.cpp time the desktop application's windows.
    if(name MATCHES "^App" AND TARGET QuarvenixApp)
      target_link_libraries(bench_${name} PRIVATE QuarvenixApp)
      # They include the application's views and Qt: the application's precompiled header
      # spares each a parse of the same headers (cold under the sanitizers about 8 CPU-s each
      # against 12). It is compiled with their flags but for the library's own definitions,
      # which the benches do not use; GCC refuses a header for a definition its user lacks, so
      # only clang reuses it.
      if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_precompile_headers(bench_${name} REUSE_FROM QuarvenixApp)
        qx_pch_options(bench_${name})
      endif()
    elseif(name MATCHES "^App")
      set_target_properties(bench_${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    # Under the sanitizers the programs serve the `bench` guard only: without the debug
    # sections each links in a fraction of the time and the disk.
    if(QX_SANITIZE)
      target_link_options(bench_${name} PRIVATE -Wl,--strip-debug)
    endif()
  endforeach()
  # The guard scales every figure by the Keccak figure, which must measure the machine, not
  # the build: under the sanitizers Keccak runs some 200 times slower while the benches slow
  # far less. So there bench_Keccak is built from the core's Keccak sources of its own,
  # optimised and uninstrumented, and its figure is the release build's.
  if(QX_SANITIZE)
    set_target_properties(bench_Keccak PROPERTIES LINK_LIBRARIES "")
    target_sources(bench_Keccak PRIVATE ${CMAKE_SOURCE_DIR}/QuarvenixCore/Foundation/Keccak.cpp ${CMAKE_SOURCE_DIR}/QuarvenixCore/Foundation/Hex.cpp)
    target_include_directories(bench_Keccak PRIVATE ${CMAKE_SOURCE_DIR}/QuarvenixCore)
    target_link_libraries(bench_Keccak PRIVATE benchmark::benchmark_main)
    target_compile_options(bench_Keccak PRIVATE -O2 -fno-sanitize=all)
    target_link_options(bench_Keccak PRIVATE -fno-sanitize=all)
  endif()
endfunction()
