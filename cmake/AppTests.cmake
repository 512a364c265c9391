# tests/App/ is the application's ui suite: test_App links the application library and Qt
# and runs offscreen, with its own main (a QApplication around GoogleTest) and its own
# precompiled header (Qt's compile flags differ from the core suites', so theirs cannot be
# reused). Its tests may share the core suites' header-only fixtures (tests/Trades/*Support.h)
# and the support library (the fixture server on 127.0.0.1, temp folders, fake sleeper).
function(qx_add_app_tests folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  add_executable(test_App ${sources})
  target_link_libraries(test_App PRIVATE QuarvenixApp qx_testsupport GTest::gtest GTest::gmock)
  target_include_directories(test_App PRIVATE ${folder}/..)
  target_precompile_headers(test_App PRIVATE ${QX_TEST_PCH} ${QX_APP_PCH})
  qx_pch_options(test_App)
  add_test(NAME App COMMAND test_App --gtest_brief=1)
  set_tests_properties(App PROPERTIES
    LABELS ui
    COST 10
    ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
endfunction()
