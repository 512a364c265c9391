# The host's frame loop over real pipes, and the built program driven through its pipes.
qx_test_labels(Host io)
target_link_libraries(test_Host PRIVATE QuarvenixHost)
add_dependencies(test_Host quarvenix-host)
target_compile_definitions(test_Host PRIVATE QX_HOST_PROGRAM="$<TARGET_FILE:quarvenix-host>"
                                             QX_APP_GROUP_ID="${QX_APP_GROUP_ID}")
