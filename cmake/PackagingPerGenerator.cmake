# Read by CPack for each generator (CPACK_PROJECT_CONFIG_FILE).

# CPack stamps the entries of the archives it makes, the Debian package's
# inner ones among them, with SOURCE_DATE_EPOCH when it is set: the time the
# build was configured with, whatever this shell says.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_QUORVEL_SOURCE_DATE_EPOCH})

if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    # The Debian packages' own components only (DebianInstall.cmake).
    set(CPACK_COMPONENTS_ALL ${CPACK_QUORVEL_DEB_COMPONENTS})
    # Each package's description begins with its own summary line, which
    # CPack would otherwise take from the archive's.
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
