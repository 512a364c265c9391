# The programs as they ship, started from the build as a desktop starts them: each program that
# holds a secret, crashed with a key loaded, leaves no core dump with the key and tells of the
# crash; the window says within seconds that the services drop their connections. The window
# and the widgets are there where the build makes the application.
qx_test_labels(ProgramRuns io)
qx_test_cost(ProgramRuns 40)
set(qx_crash_programs quarvenix-host quarvenix-intents quarvenix-cli)
set(qx_window_program "")
set(qx_widgets_program "")
if(TARGET Quarvenix AND TARGET quarvenix-widgets)
  list(APPEND qx_crash_programs Quarvenix quarvenix-widgets)
  set(qx_window_program "$<TARGET_FILE:Quarvenix>")
  set(qx_widgets_program "$<TARGET_FILE:quarvenix-widgets>")
endif()
add_dependencies(test_ProgramRuns ${qx_crash_programs})
target_compile_definitions(test_ProgramRuns PRIVATE
  QX_APP_GROUP_ID="${QX_APP_GROUP_ID}" QX_HOST_PROGRAM="$<TARGET_FILE:quarvenix-host>"
  QX_INTENTS_PROGRAM="$<TARGET_FILE:quarvenix-intents>" QX_CLI_PROGRAM="$<TARGET_FILE:quarvenix-cli>"
  QX_WINDOW_PROGRAM="${qx_window_program}" QX_WIDGETS_PROGRAM="${qx_widgets_program}")
