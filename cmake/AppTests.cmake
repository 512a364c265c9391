# tests/App/ is the application's ui suite: test_App links the application library and Qt
# and runs offscreen, with its own main (a QApplication around GoogleTest) and its own
# precompiled header (Qt's compile flags differ from the core suites', so theirs cannot be
# reused). Its tests may share the core suites' header-only fixtures (tests/Trades/*Support.h)
# and the support library (the fixture server on 127.0.0.1, temp folders, fake sleeper).
function(qx_add_app_tests folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  # The render check is a program of its own (below), not part of the suite.
  list(FILTER sources EXCLUDE REGEX "/Harness/CheckRender\\.cpp$")
  add_executable(test_App ${sources})
  # QtTest drives the window as a trader would: real clicks and key presses.
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(test_App PRIVATE QuarvenixApp qx_testsupport GTest::gtest GTest::gmock Qt6::Test)
  target_include_directories(test_App PRIVATE ${folder}/..)
  target_precompile_headers(test_App PRIVATE ${QX_TEST_PCH} ${QX_APP_PCH})
  qx_pch_options(test_App)
  add_test(NAME App COMMAND test_App --gtest_brief=1)
  set_tests_properties(App PROPERTIES
    LABELS ui
    COST 10
    ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
  qx_add_render_check(${folder})
endfunction()

# The render harness end to end: a test build's program run with "--render-surfaces DIR
# --sample" must end by itself and leave the main window's states drawn in light and dark.
# Only a test build honours those flags. Under the dev build's sanitizers the run takes about
# 22 s (20 of them the pass waiting for the own rules' result, which the model does not make
# yet); the check gives it 120 s before it counts the run as hung.
function(qx_add_render_check folder)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  add_executable(check_render ${folder}/Harness/CheckRender.cpp)
  target_link_libraries(check_render PRIVATE Qt6::Gui)
  target_include_directories(check_render PRIVATE ${folder}/..)
  if(QX_APP_TEST_BUILD)
    add_test(NAME RenderHarness COMMAND check_render $<TARGET_FILE:Quarvenix> 120)
    set_tests_properties(RenderHarness PROPERTIES LABELS ui COST 25 TIMEOUT 180)
    # The trades list once more at the text size 1.3.
    add_test(NAME RenderHarnessZoom COMMAND check_render $<TARGET_FILE:Quarvenix> 120 --zoom 1.3 --render-only ws-trades)
    set_tests_properties(RenderHarnessZoom PROPERTIES LABELS ui COST 25 TIMEOUT 180)
  endif()
endfunction()
