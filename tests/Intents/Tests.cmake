# The desktop's intents over a temporary group folder: what each writes into the inbox and
# answers, and the command line around them.
qx_test_labels(Intents io)
target_link_libraries(test_Intents PRIVATE QuarvenixIntents)
target_compile_definitions(test_Intents PRIVATE QX_APP_GROUP_ID="${QX_APP_GROUP_ID}"
                                                QX_INTENTS_PROGRAM="$<TARGET_FILE:quarvenix-intents>"
                                                QX_INTENTS_MAN_PAGE="${CMAKE_SOURCE_DIR}/docs/man/quarvenix-intents.1")
# The desktop entry beside the program is checked too: the program, and so the entry, come first.
add_dependencies(test_Intents quarvenix-intents)
