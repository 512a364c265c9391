# What a trader installs: the install rules (GNUInstallDirs), the desktop's files of the
# application (its entry with the scheme handler, the icons, the AppStream metainfo) and the
# Debian package CPack makes from them, with the tests of all of it.
#
# The installed tree keeps the programs where they find their files by themselves:
#   bin/                      the programs (quarvenix-cli, the vault tool, among them)
#   share/man/man1/           the manual pages of the vault tool and the intents
#   libexec/quarvenix-host    the native-messaging host (the browsers' manifests name it)
#   share/Quarvenix/          the information file and the core's resource bundle
#   share/applications/, share/icons/hicolor/, share/metainfo/
include(GNUInstallDirs)
# The programs look for their files one folder up and over ("../share/Quarvenix",
# "../libexec"): the three folders must be single folders of the prefix.
foreach(dir BINDIR LIBEXECDIR DATADIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}" OR CMAKE_INSTALL_${dir} MATCHES "/")
    message(FATAL_ERROR "CMAKE_INSTALL_${dir} must be one folder of the prefix (the programs find their files from there), not ${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()

if(NOT QX_BUILD_APP)
  return()
endif()

# ---- The desktop's files ------------------------------------------------------------------------
set(QX_DESKTOP_SOURCE ${CMAKE_SOURCE_DIR}/Apps/Desktop)
set(QX_DESKTOP_OUT ${CMAKE_BINARY_DIR}/desktop)
# The entry names the installed program by its name on PATH.
set(QX_PROGRAM Quarvenix)
configure_file(${QX_DESKTOP_SOURCE}/app.desktop.in ${QX_DESKTOP_OUT}/${QX_APP_ID}.desktop @ONLY)
configure_file(${QX_DESKTOP_SOURCE}/app.metainfo.xml.in ${QX_DESKTOP_OUT}/${QX_APP_ID}.metainfo.xml @ONLY)

# The icons, drawn by the same code that draws the window's and the tray's icon.
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_executable(quarvenix-icons ${QX_DESKTOP_SOURCE}/IconWriter.cpp ${CMAKE_SOURCE_DIR}/Apps/Quarvenix/Theme/AppIcon.cpp)
target_include_directories(quarvenix-icons PRIVATE ${CMAKE_SOURCE_DIR}/Apps/Quarvenix)
target_link_libraries(quarvenix-icons PRIVATE Qt6::Gui)
set(QX_ICON_STAMP ${QX_DESKTOP_OUT}/icons.stamp)
add_custom_command(OUTPUT ${QX_ICON_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QX_DESKTOP_OUT}/icons
  COMMAND quarvenix-icons ${QX_DESKTOP_OUT}/icons ${QX_APP_ID}
  COMMAND ${CMAKE_COMMAND} -E touch ${QX_ICON_STAMP}
  DEPENDS quarvenix-icons VERBATIM)
add_custom_target(qx_desktop_icons ALL DEPENDS ${QX_ICON_STAMP})

# ---- Install rules --------------------------------------------------------------------------------
# The installed programs carry the core inside (cmake/Modules.cmake, QX_SHARED_CORE).
set_target_properties(Quarvenix quarvenix-intents quarvenix-widgets quarvenix-host quarvenix-cli PROPERTIES QX_STATIC_CORE ON)
install(TARGETS Quarvenix quarvenix-intents quarvenix-widgets quarvenix-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual pages of the vault tool and of the intents.
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/quarvenix-cli.1 ${CMAKE_SOURCE_DIR}/docs/man/quarvenix-intents.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(TARGETS quarvenix-host RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR})
install(FILES ${CMAKE_BINARY_DIR}/Info.json DESTINATION ${CMAKE_INSTALL_DATADIR}/Quarvenix)
install(DIRECTORY ${CMAKE_BINARY_DIR}/Quarvenix_QuarvenixCore.bundle DESTINATION ${CMAKE_INSTALL_DATADIR}/Quarvenix)
install(FILES ${QX_DESKTOP_OUT}/${QX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QX_DESKTOP_OUT}/${QX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${QX_DESKTOP_OUT}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# The intents' entry names its program by the path it is installed at.
set(QX_INTENTS_ENTRY ${CMAKE_INSTALL_DATADIR}/applications/${QX_APP_ID}.intents.desktop)
install(CODE "
  set(program \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quarvenix-intents\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QX_INTENTS_ENTRY}\")
  message(STATUS \"Installing: \${entry}\")
  execute_process(COMMAND \"$<TARGET_FILE:quarvenix-intents>\" --write-desktop-entry \"\${entry}\" \"\${program}\"
                  RESULT_VARIABLE written)
  if(NOT written EQUAL 0)
    message(FATAL_ERROR \"The intents' desktop entry could not be written to \${entry}\")
  endif()
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry}\")
")

# ---- The Debian package -----------------------------------------------------------------------------
# Its dependencies are the run-time packages of scripts/packages, the list scripts/setup
# installs: one list, two readers.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/packages)
file(STRINGS ${CMAKE_SOURCE_DIR}/scripts/packages qx_package_lines REGEX "^[a-z0-9][a-z0-9.+-]*[ \t]+run[ \t]*$")
set(qx_run_packages "")
foreach(line ${qx_package_lines})
  string(REGEX REPLACE "[ \t].*$" "" name "${line}")
  list(APPEND qx_run_packages ${name})
endforeach()
list(JOIN qx_run_packages ", " QX_DEB_DEPENDS)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarvenix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vornacle: review the trades of your own wallets")
set(CPACK_PACKAGE_DESCRIPTION "Vornacle reads the history of a trader's wallets, rebuilds every trade as a round trip, prices it and finds the habits that cost money.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${QX_DEB_DEPENDS}")
if(QX_SUPPORT_EMAIL)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vornacle <${QX_SUPPORT_EMAIL}>")
else()
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vornacle")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)

# ---- Tests ------------------------------------------------------------------------------------------
if(QX_BUILD_TESTS)
  add_test(NAME Desktop.validate
           COMMAND ${CMAKE_SOURCE_DIR}/tests/Desktop/validate.sh ${QX_DESKTOP_OUT}/${QX_APP_ID}.desktop
                   ${QX_DESKTOP_OUT}/${QX_APP_ID}.metainfo.xml ${CMAKE_BINARY_DIR}/quarvenix-intents.desktop)
  add_test(NAME Desktop.install
           COMMAND ${CMAKE_SOURCE_DIR}/tests/Desktop/install.sh ${CMAKE_BINARY_DIR} ${QX_APP_ID})
  add_test(NAME Desktop.package
           COMMAND ${CMAKE_SOURCE_DIR}/tests/Desktop/package.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/scripts/packages
                   ${QX_APP_ID})
  set_tests_properties(Desktop.validate PROPERTIES LABELS unit TIMEOUT 60)
  set_tests_properties(Desktop.install Desktop.package PROPERTIES LABELS io TIMEOUT 240 COST 30)
  # Both install the same build; one at a time keeps them off each other's files.
  set_tests_properties(Desktop.install Desktop.package PROPERTIES RESOURCE_LOCK qx_install)
endif()

# The application natively on Wayland: its Wayland tests under a headless compositor.
if(QX_BUILD_TESTS AND TARGET test_App)
  add_test(NAME App.wayland COMMAND ${CMAKE_SOURCE_DIR}/tests/Desktop/wayland.sh $<TARGET_FILE:test_App> "WaylandSessionTest.*")
  set_tests_properties(App.wayland PROPERTIES LABELS ui TIMEOUT 180 COST 20 ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endif()
