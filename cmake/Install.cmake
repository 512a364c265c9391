# What a trader installs: the install rules (GNUInstallDirs), the desktop's files of the
# application (its entry with the scheme handler, the icons, the AppStream metainfo) and the
# Debian package CPack makes from them, with the tests of all of it.
#
# The installed tree keeps the programs where they find their files by themselves:
#   bin/                      the programs (quarvenix-cli, the vault tool, among them)
#   libexec/quarvenix-host    the native-messaging host (the browsers' manifests name it)
#   share/Quarvenix/          the information file and the core's resource bundle
#   share/applications/, share/icons/hicolor/, share/metainfo/
#   share/man/man1/           a manual page for each program (docs/man/*.1)
#   share/doc/quarvenix/      the copyright file and the changelog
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
# The entry names the program by its absolute path, written when it is installed
# (cmake/DesktopEntry.cmake); the build's own copy names the build's program, for the checks.
include(${CMAKE_SOURCE_DIR}/cmake/DesktopEntry.cmake)
set(QX_EXEC "@QX_EXEC@")
set(QX_TRY_EXEC "@QX_TRY_EXEC@")
set(QX_DESKTOP_TEMPLATE ${QX_DESKTOP_OUT}/${QX_APP_ID}.desktop.in)
configure_file(${QX_DESKTOP_SOURCE}/app.desktop.in ${QX_DESKTOP_TEMPLATE} @ONLY)
qx_write_desktop_entry(${QX_DESKTOP_TEMPLATE} ${QX_DESKTOP_OUT}/${QX_APP_ID}.desktop ${CMAKE_BINARY_DIR}/Quarvenix)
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
install(TARGETS quarvenix-host RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR})
install(FILES ${CMAKE_BINARY_DIR}/Info.json DESTINATION ${CMAKE_INSTALL_DATADIR}/Quarvenix)
install(DIRECTORY ${CMAKE_BINARY_DIR}/Quarvenix_QuarvenixCore.bundle DESTINATION ${CMAKE_INSTALL_DATADIR}/Quarvenix)
install(CODE "
  include(\"${CMAKE_SOURCE_DIR}/cmake/DesktopEntry.cmake\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${QX_APP_ID}.desktop\")
  message(STATUS \"Installing: \${entry}\")
  qx_write_desktop_entry(\"${QX_DESKTOP_TEMPLATE}\" \"\${entry}\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Quarvenix\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry}\")
")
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

# The manual pages, one per program: every docs/man/*.1, compressed as Debian keeps them
# (gzip at its best, without the file's name and time, so that two builds give the same bytes).
find_program(QX_GZIP gzip REQUIRED)
file(GLOB qx_manual_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
set(qx_compressed_pages "")
foreach(page ${qx_manual_pages})
  get_filename_component(name ${page} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${QX_GZIP} -9 -n -c ${page} > ${compressed}
    DEPENDS ${page} VERBATIM)
  list(APPEND qx_compressed_pages ${compressed})
endforeach()
add_custom_target(qx_manual_pages ALL DEPENDS ${qx_compressed_pages})
install(FILES ${qx_compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright file and the changelog, where Debian looks for a package's. The changelog's
# entry is signed by the package's maintainer (below); a build without one has no changelog.
set(QX_PACKAGE_DOCS ${CMAKE_INSTALL_DATADIR}/doc/quarvenix)
install(FILES ${QX_DESKTOP_SOURCE}/copyright DESTINATION ${QX_PACKAGE_DOCS})

# ---- The Debian package -----------------------------------------------------------------------------
# It depends on the shared libraries the programs link, with the versions their packages
# declare (dpkg-shlibdeps reads them from the programs), and on the packages marked "run" in
# scripts/packages, the list scripts/setup installs; it recommends those marked "recommends".
# One list, two readers.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/packages)
function(qx_listed_packages purpose out)
  file(STRINGS ${CMAKE_SOURCE_DIR}/scripts/packages lines REGEX "^[a-z0-9][a-z0-9.+|-]*[ \t]+${purpose}[ \t]*$")
  set(names "")
  foreach(line ${lines})
    string(REGEX REPLACE "[ \t].*$" "" name "${line}")
    string(REPLACE "|" " | " name "${name}")
    list(APPEND names "${name}")
  endforeach()
  list(JOIN names ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
qx_listed_packages(run QX_DEB_DEPENDS)
qx_listed_packages(recommends QX_DEB_RECOMMENDS)
# Who maintains the package: its name and mail address, as Debian's tools take them from
# DEBFULLNAME and DEBEMAIL, else the support address of the build. Without either no package is
# made: Debian refuses a maintainer without an address.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(qx_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
elseif(QX_SUPPORT_EMAIL)
  set(qx_maintainer "Vornacle <${QX_SUPPORT_EMAIL}>")
else()
  set(qx_maintainer "")
endif()
set(QX_PACKAGE_MAINTAINER "${qx_maintainer}" CACHE STRING "The Debian package's maintainer, \"Name <address>\"")
if(QX_PACKAGE_MAINTAINER)
  if(NOT QX_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<> ]+@[^<> ]+\\.[^<> ]+>$")
    message(FATAL_ERROR "QX_PACKAGE_MAINTAINER must read \"Name <address>\", not \"${QX_PACKAGE_MAINTAINER}\"")
  endif()
  configure_file(${QX_DESKTOP_SOURCE}/changelog.in ${QX_DESKTOP_OUT}/changelog @ONLY)
  add_custom_command(OUTPUT ${QX_DESKTOP_OUT}/changelog.gz
    COMMAND ${QX_GZIP} -9 -n -c ${QX_DESKTOP_OUT}/changelog > ${QX_DESKTOP_OUT}/changelog.gz
    DEPENDS ${QX_DESKTOP_OUT}/changelog VERBATIM)
  add_custom_target(qx_changelog ALL DEPENDS ${QX_DESKTOP_OUT}/changelog.gz)
  install(FILES ${QX_DESKTOP_OUT}/changelog.gz DESTINATION ${QX_PACKAGE_DOCS})
else()
  message(STATUS "No maintainer for the Debian package: set QX_PACKAGE_MAINTAINER (\"Name <address>\") or DEBFULLNAME and DEBEMAIL to make it")
endif()
# Read when CPack runs: it refuses to make a package without a maintainer.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/PackageChecks.cmake)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarvenix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vornacle: review the trades of your own wallets")
# Debian's control file keeps a description's lines under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vornacle reads the whole history of a trader's own wallets on EVM chains,"
  "Solana and Hyperliquid, and the trade files that exchanges export. It"
  "rebuilds every trade as a round trip, prices it, and finds the habits that"
  "cost money and the rules, taken from the trader's own trades, that would"
  "have kept it. It needs only public addresses, never a private key.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${QX_DEB_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${QX_DEB_RECOMMENDS}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QX_PACKAGE_MAINTAINER}")
if(QX_WEBSITE_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QX_WEBSITE_URL}")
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
  # A build that names no maintainer makes no package (Debian refuses one without an address):
  # the check then says so and counts as skipped, where it failed in cpack.
  add_test(NAME Desktop.package
           COMMAND ${CMAKE_SOURCE_DIR}/tests/Desktop/package.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/scripts/packages
                   ${QX_APP_ID} "${QX_PACKAGE_MAINTAINER}")
  add_test(NAME Desktop.entry COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DWORK=${QX_DESKTOP_OUT}/entry-test
                                     -P ${CMAKE_SOURCE_DIR}/tests/Desktop/entry.cmake)
  set_tests_properties(Desktop.validate Desktop.entry PROPERTIES LABELS unit TIMEOUT 60)
  # COST: seconds each takes on two busy cores. The package is the longest entry of the suite:
  # started among the first, it no longer runs alone at the end while the other slots stand idle.
  set_tests_properties(Desktop.install Desktop.package PROPERTIES LABELS io TIMEOUT 480)
  set_tests_properties(Desktop.install PROPERTIES COST 15)
  set_tests_properties(Desktop.package PROPERTIES COST 250 SKIP_RETURN_CODE 77)
  # Both install the same build; one at a time keeps them off each other's files.
  set_tests_properties(Desktop.install Desktop.package PROPERTIES RESOURCE_LOCK qx_install)
endif()

# The application natively on Wayland: its Wayland tests under a headless compositor.
if(QX_BUILD_TESTS AND TARGET test_App)
  add_test(NAME App.wayland COMMAND ${CMAKE_SOURCE_DIR}/tests/Desktop/wayland.sh $<TARGET_FILE:test_App> "WaylandSessionTest.*")
  set_tests_properties(App.wayland PROPERTIES LABELS ui TIMEOUT 180 COST 20 ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endif()
