# The Debian package quorvel_VERSION_ARCH.deb, made by CPack's DEB generator
# from the same install tree as the archive, with the prefix /usr.
#
# A native package (upstream makes it; the version has no Debian revision),
# so its changelog is changelog.gz.
#
# One package by choice, not a library package and a -dev package: the
# library has one user, the tool, and its soname, header, CMake package and
# .pc file go together (lintian's overrides say so, tag by tag).
set(QUORVEL_DEB_MAINTAINER "${QUORVEL_MAINTAINER}")
string(TOLOWER ${QUORVEL_VID} QUORVEL_UDEV_VID)
set(debian_in ${CMAKE_SOURCE_DIR}/contrib/debian)
set(debian_out ${CMAKE_BINARY_DIR}/debian)
foreach(script postinst postrm)
    configure_file(${debian_in}/${script}.in ${debian_out}/${script} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
configure_file(${debian_in}/changelog.in ${debian_out}/changelog @ONLY)

set(CPACK_DEBIAN_PACKAGE_NAME quorvel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVEL_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack indents these lines and puts CPACK_DEBIAN_PACKAGE_SUMMARY above them.
set(CPACK_DEBIAN_PACKAGE_SUMMARY "firmware updater for the mouse over USB")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "quorvel-update reads the firmware version of the mouse in update mode and
writes a firmware image to it over USB (libusb-1.0), checking the image
before anything is sent and the version the mouse reports afterwards.

The package holds the tool with its manual page and bash completion, the
udev rule that lets the user at the seat open the mouse, and the library
libquorvel with its header, CMake package and pkg-config file.")
# The libraries' dependencies as dpkg-shlibdeps finds them (libusb-1.0, the
# C and C++ runtimes), and a shlibs file for the library's soname.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The libraries lie where the loader looks: ldconfig runs after the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${debian_out}/postinst ${debian_out}/postrm ${debian_in}/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What only the package carries (PackageStage.cmake).
set(CPACK_QUORVEL_DEBIAN_DIR ${debian_out})
set(CPACK_QUORVEL_DEBIAN_SOURCE_DIR ${debian_in})
# Where the debug information of the stripped binaries goes, by build ID.
set(CPACK_QUORVEL_DEBUG_DIR ${CMAKE_BINARY_DIR}/debug)
find_program(QUORVEL_OBJCOPY NAMES objcopy REQUIRED)
find_program(QUORVEL_STRIP NAMES strip REQUIRED)
set(CPACK_QUORVEL_OBJCOPY ${QUORVEL_OBJCOPY})
set(CPACK_QUORVEL_STRIP ${QUORVEL_STRIP})
