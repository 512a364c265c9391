# Each program that holds a secret, built as it ships, crashed with a key loaded: no core dump
# holds the key, and the crash is told. The window and the widgets are there where the build
# makes the application.
qx_test_labels(CrashFiles io)
qx_test_cost(CrashFiles 30)
set(qx_crash_programs quarvenix-host quarvenix-intents quarvenix-cli)
set(qx_window_program "")
set(qx_widgets_program "")
if(TARGET Quarvenix AND TARGET quarvenix-widgets)
  list(APPEND qx_crash_programs Quarvenix quarvenix-widgets)
  set(qx_window_program "$<TARGET_FILE:Quarvenix>")
  set(qx_widgets_program "$<TARGET_FILE:quarvenix-widgets>")
endif()
add_dependencies(test_CrashFiles ${qx_crash_programs})
target_compile_definitions(test_CrashFiles PRIVATE
  QX_APP_GROUP_ID="${QX_APP_GROUP_ID}" QX_HOST_PROGRAM="$<TARGET_FILE:quarvenix-host>"
  QX_INTENTS_PROGRAM="$<TARGET_FILE:quarvenix-intents>" QX_CLI_PROGRAM="$<TARGET_FILE:quarvenix-cli>"
  QX_WINDOW_PROGRAM="${qx_window_program}" QX_WIDGETS_PROGRAM="${qx_widgets_program}")
