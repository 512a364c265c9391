# The include check reads every file of the tree: in the sanitized debug build it compiles
# optimised, still instrumented, and alone (a precompiled header must match its user's
# optimisation), which takes it from 17 CPU-seconds to about 3.
if(QX_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/IncludedNamesTests.cpp TARGET_DIRECTORY test_Architecture
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS -O2)
endif()
