# Read by CPack before it makes the Debian package (CPACK_PROJECT_CONFIG_FILE).
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
  message(FATAL_ERROR "The Debian package needs a maintainer with a mail address: configure the build with "
                      "-DQX_PACKAGE_MAINTAINER=\"Name <address>\" (or with DEBFULLNAME and DEBEMAIL set)")
endif()
