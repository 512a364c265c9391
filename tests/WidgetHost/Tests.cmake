# The widget host over a temporary group folder, drawn offscreen: the faces it shows and the
# stop control's event.
qx_test_labels(WidgetHost ui)
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_WidgetHost PRIVATE QuarvenixWidgetHost Qt6::Test)
# Qt's compile flags (position-independent code) differ from the core suites', whose
# precompiled header this suite therefore cannot share.
set_target_properties(test_WidgetHost PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
