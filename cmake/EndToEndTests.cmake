# tests/EndToEnd: the programs as a trader installs them, driven on a desktop of their own
# through the accessibility tree. One entry installs the build into a prefix under the build
# folder; the runs start the programs from there, pointed at the fixture world
# (tools/fixture-world): the whole day on a desktop without a tray, the tray's own steps under a
# tray host, a trader's exchange files reviewed without a network until it comes back, and every
# window of the program on a laptop's screen and on the smallest one served (1280 by 720).
function(qx_add_end_to_end_tests folder)
  set(prefix ${CMAKE_BINARY_DIR}/end-to-end/prefix)
  add_test(NAME EndToEnd.install COMMAND ${folder}/install.sh ${CMAKE_BINARY_DIR} ${prefix})
  set_tests_properties(EndToEnd.install PROPERTIES LABELS ui TIMEOUT 300 FIXTURES_SETUP qx_end_to_end
                       RESOURCE_LOCK qx_install)
  foreach(run day tray offline windows)
    add_test(NAME EndToEnd.${run} COMMAND ${folder}/run.sh ${prefix} ${QX_APP_ID} $<TARGET_FILE:fixture-world> ${run})
    set_tests_properties(EndToEnd.${run} PROPERTIES LABELS ui FIXTURES_REQUIRED qx_end_to_end)
  endforeach()
  add_test(NAME EndToEnd.smallScreen
           COMMAND ${folder}/run.sh ${prefix} ${QX_APP_ID} $<TARGET_FILE:fixture-world> windows 1280x720)
  set_tests_properties(EndToEnd.smallScreen PROPERTIES LABELS ui FIXTURES_REQUIRED qx_end_to_end)
  # The installed tree is some 900 MB of a test build: it goes once the runs are done.
  add_test(NAME EndToEnd.uninstall COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/end-to-end)
  set_tests_properties(EndToEnd.uninstall PROPERTIES LABELS ui TIMEOUT 60 FIXTURES_CLEANUP qx_end_to_end
                       RESOURCE_LOCK qx_install)
  set_tests_properties(EndToEnd.day PROPERTIES TIMEOUT 600 COST 180)
  set_tests_properties(EndToEnd.tray PROPERTIES TIMEOUT 300 COST 20)
  set_tests_properties(EndToEnd.windows EndToEnd.smallScreen PROPERTIES TIMEOUT 300 COST 40)
  # A machine that lends no user namespace to a user skips it (run.sh says so).
  set_tests_properties(EndToEnd.offline PROPERTIES TIMEOUT 480 COST 60 SKIP_RETURN_CODE 77)
endfunction()
