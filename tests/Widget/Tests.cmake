# The desktop widgets' timelines over made-up snapshots and a temporary group folder.
qx_test_labels(Widget unit)
target_link_libraries(test_Widget PRIVATE QuarvenixWidget)
target_compile_definitions(test_Widget PRIVATE QX_APP_GROUP_ID="${QX_APP_GROUP_ID}")
