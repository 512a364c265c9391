# With clang under the sanitizers (the dev preset) the fuzz targets link the build's own core:
# it carries libFuzzer's coverage counters beside the sanitizers, so the tests and the fuzzers
# share one compiled copy of it, where a project of its own compiled about two hundred of the
# core's sources a second time. The core gets the counters and the table of their places only,
# which is what libFuzzer needs to see an input reach new code; the comparison callbacks, the
# indirect-call and stack-depth hooks of "-fsanitize=fuzzer-no-link" made the tests that run
# the core hardest three times slower. The targets' own sources keep the full instrumentation.
# The fuzzers take the tests' choices: no optimisation, assertions on, and UBSan without its
# pointer alignment, null and dynamic type checks (AddressSanitizer still reports a null
# access). Other compilers and builds keep the project of its own in fuzz/, built with clang.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND QX_SANITIZE)
  set(QX_FUZZ_SHARED_CORE ON)
else()
  set(QX_FUZZ_SHARED_CORE OFF)
endif()

if(QX_FUZZ_SHARED_CORE)
  set(QX_FUZZ_CORE_COVERAGE "-fsanitize-coverage=inline-8bit-counters,pc-table" CACHE STRING
      "The coverage instrumentation of the core the tests and the fuzz targets share")
  separate_arguments(coverage UNIX_COMMAND "${QX_FUZZ_CORE_COVERAGE}")
  # The web socket over TLS is left without counters: the frames' target reads the socket in the
  # clear, whose frame reading is the same template over another stream, and with counters the
  # two kinds in one source needed 0.4 GB more compiler memory (1.58 GB in place of 1.17 without
  # line tables).
  if(coverage)
    set(ignore ${CMAKE_BINARY_DIR}/qx_coverage_ignore.txt)
    file(CONFIGURE OUTPUT ${ignore} CONTENT "src:*/QuarvenixCore/Foundation/WebSocketSecure.cpp\n")
    list(APPEND coverage -fsanitize-coverage-ignorelist=${ignore})
  endif()
  # The host's frame loop is what the browser frames' target reads, the intents' command line
  # (two files) what the intents' target reads, and the vault tool's command line and files
  # (with the signer's keys they read into) what the tool's target reads.
  foreach(library QuarvenixKitObjects QuarvenixHost QuarvenixIntents QuarvenixCli QuarvenixSigner)
    target_compile_options(${library} PRIVATE ${coverage})
  endforeach()
  # The application's doors to outside text get the counters file by file (each then compiles
  # alone): the rest of the application is reached by no target, and its ui tests run as fast
  # as before.
  set(app_doors Model/AppLink.cpp Shell/DesktopCommandLine.cpp Shell/ServicesText.cpp Shell/HandOverLine.cpp)
  list(TRANSFORM app_doors PREPEND ${CMAKE_SOURCE_DIR}/Apps/Quarvenix/)
  if(TARGET QuarvenixApp)
    set_source_files_properties(${app_doors} TARGET_DIRECTORY QuarvenixApp PROPERTIES COMPILE_OPTIONS "${coverage}"
                                SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  # The targets that read a program's own decoders link that program's library as well.
  set(fuzz_links_AppDoorsFuzz QuarvenixApp)
  set(fuzz_links_IntentsArgumentsFuzz QuarvenixIntents)
  set(fuzz_links_CliInputFuzz QuarvenixCli)
  file(GLOB fuzz_targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*Fuzz.cpp)
  # Without the application there is no door of it to fuzz.
  if(NOT TARGET QuarvenixApp)
    list(FILTER fuzz_targets EXCLUDE REGEX "/AppDoorsFuzz\\.cpp$")
  endif()
  # The targets that link the core alone share one precompiled header of the outside headers the
  # core's own have (each parsed the JSON library and the standard headers again, a third of its
  # compile time); the first of them makes it. Those that link a program's library as well have
  # its flags, which the header would not match.
  set(pch_owner "")
  foreach(source ${fuzz_targets})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE QuarvenixHost ${fuzz_links_${name}})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    if(NOT fuzz_links_${name})
      if(pch_owner)
        target_precompile_headers(${name} REUSE_FROM ${pch_owner})
      else()
        set(pch_owner ${name})
        target_precompile_headers(${name} PRIVATE
          <algorithm> <chrono> <cstddef> <cstdint> <cstdlib> <filesystem> <functional> <map> <memory>
          <optional> <set> <span> <string> <string_view> <unordered_map> <variant> <vector>
          <nlohmann/json.hpp>)
      endif()
      qx_pch_options(${name})
    endif()
  endforeach()
else()
  include(ExternalProject)

  # The project builds the application's doors where the main build makes the application, with
  # the same group id the intents' build has.
  set(fuzz_args -DCMAKE_CXX_COMPILER=${QX_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_FUZZ_APP=${QX_BUILD_APP}
                -DQX_APP_GROUP_ID=${QX_APP_GROUP_ID})
  if(QX_CCACHE)
    # The same launcher as the main build, its list written with "|" (LIST_SEPARATOR below).
    string(REPLACE ";" "|" launcher "${QX_CCACHE_LAUNCHER}")
    list(APPEND fuzz_args -DCMAKE_CXX_COMPILER_LAUNCHER=${launcher})
  endif()
  if(QX_LLD)
    list(APPEND fuzz_args -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
  endif()
  ExternalProject_Add(qx_fuzz
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
    BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
    CMAKE_GENERATOR Ninja
    LIST_SEPARATOR |
    CMAKE_ARGS ${fuzz_args}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)
endif()

file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*Fuzz.cpp)
foreach(source ${fuzz_sources})
  get_filename_component(name ${source} NAME_WE)
  if(name STREQUAL "AppDoorsFuzz" AND NOT QX_BUILD_APP)
    continue()
  endif()
  set(corpus ${CMAKE_BINARY_DIR}/fuzz/corpus-${name})
  file(MAKE_DIRECTORY ${corpus})
  # A target's seeds, made from its decoders' test fixtures, are read beside what it found.
  set(seeds "")
  if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/fuzz/seeds/${name})
    set(seeds ${CMAKE_SOURCE_DIR}/fuzz/seeds/${name})
  endif()
  add_test(NAME fuzz.${name}
           COMMAND ${CMAKE_BINARY_DIR}/fuzz/${name} -max_total_time=${QX_FUZZ_SECONDS} -rss_limit_mb=2048
                   -max_len=4096 -print_final_stats=0 ${corpus} ${seeds})
  # Each target runs for its whole time: started first, it overlaps the other suites.
  math(EXPR cost "${QX_FUZZ_SECONDS} + 10")
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300 COST ${cost}
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1")
endforeach()
