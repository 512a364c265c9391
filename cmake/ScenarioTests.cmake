# tests/Scenario: a trader's day over the whole program, each run inside a private session
# bus with a desktop its fixture starts (an X server, a notification server, and for one run
# a tray host; scripts/setup installs them). One CTest entry per desktop, side by side: each
# starts the program, imports a file and reviews it, asks the native-messaging host and the
# intents program as programs of their own, and takes well under a minute of the dev build's
# time on two busy cores.
function(qx_add_scenario_tests folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  # The vault's day runs on the local chain of the vault suite, with its markets, and the
  # Solana vault's on the local Solana runtime of the Solana vault suite.
  add_executable(test_Scenario ${sources} ${folder}/../VaultChain/LocalChain.cpp ${folder}/../VaultChain/Markets.cpp
                               ${folder}/../VaultSolanaChain/SolanaNode.cpp ${folder}/../VaultSolanaChain/SolanaMarkets.cpp)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  # Its day runs over the ui suite's model fixture, whose model is made and deleted there: the
  # fixture's objects are the ui suite's (cmake/AppTests.cmake), compiled once for both.
  target_link_libraries(test_Scenario PRIVATE QuarvenixApp qx_testsupport GTest::gtest Qt6::Test qx_modelharness)
  target_include_directories(test_Scenario PRIVATE ${folder}/.. ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_Scenario PRIVATE QX_INTENTS_PROGRAM="$<TARGET_FILE:quarvenix-intents>"
                                                 QX_HOST_PROGRAM="$<TARGET_FILE:quarvenix-host>"
                                                 QX_CLI_PROGRAM="$<TARGET_FILE:quarvenix-cli>")
  add_dependencies(test_Scenario quarvenix-intents quarvenix-host quarvenix-cli)
  # The Solana vault's day trades in the venues of the Solana vault suite.
  if(TARGET solana_programs)
    add_dependencies(test_Scenario solana_programs)
  endif()
  target_compile_definitions(test_Scenario PRIVATE QX_SOLANA_VENUES="${QX_SOLANA_DIR}/venues.so")
  # The ui suite's precompiled header holds what these sources include too (GoogleTest, Qt, the JSON library).
  target_precompile_headers(test_Scenario REUSE_FROM qx_modelharness)
  qx_pch_options(test_Scenario)
  # Its own sources in one batch (about 0.9 GB of compiler memory): file by file each parsed the
  # model's and the views' headers again, twice the CPU time. The chains' sources of the other
  # suites compile alone, as their local names are their suites' own.
  set_source_files_properties(${folder}/../VaultChain/LocalChain.cpp ${folder}/../VaultChain/Markets.cpp
                              ${folder}/../VaultSolanaChain/SolanaNode.cpp ${folder}/../VaultSolanaChain/SolanaMarkets.cpp
                              TARGET_DIRECTORY test_Scenario
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  qx_unity_by_weight(test_Scenario ${QX_APP_TEST_UNITY_BATCH_KB})
  foreach(run WithoutATray UnderATrayHost)
    add_test(NAME Scenario.${run} COMMAND test_Scenario --gtest_brief=1 --gtest_filter=TradersDay.${run})
    set_tests_properties(Scenario.${run} PROPERTIES LABELS ui COST 30 TIMEOUT 240
                         ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endforeach()
  # The trading vault from the vault tool to its exit, on a local chain and a real keyring, and
  # the Solana vault from the tool's deployment of its program to its exit on a local Solana runtime.
  add_test(NAME Scenario.TradersVault COMMAND test_Scenario --gtest_brief=1 --gtest_filter=TradersVault.*)
  set_tests_properties(Scenario.TradersVault PROPERTIES LABELS ui COST 30 TIMEOUT 240
                       ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  # The satellites over a window that has no review yet: the model offscreen, the intents
  # program and the host as programs of their own; no desktop is needed.
  add_test(NAME Scenario.StopWithoutAReview COMMAND test_Scenario --gtest_brief=1 --gtest_filter=StopWithoutAReview.*)
  set_tests_properties(Scenario.StopWithoutAReview PROPERTIES LABELS io COST 10 TIMEOUT 120
                       ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  # The session bus's token check on a private bus of its own, the model offscreen.
  add_test(NAME Scenario.BusCheck COMMAND test_Scenario --gtest_brief=1 --gtest_filter=BusCheck.*)
  set_tests_properties(Scenario.BusCheck PROPERTIES LABELS ui COST 10 TIMEOUT 120
                       ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  # The windows under a window manager on an X server of their own, on a screen 1000 pixels high.
  add_test(NAME Scenario.WindowManager COMMAND test_Scenario --gtest_brief=1 --gtest_filter=WindowManager.*)
  set_tests_properties(Scenario.WindowManager PROPERTIES LABELS ui COST 30 TIMEOUT 240
                       ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
