# The Debian packages, made by CPack's DEB generator from the components of
# DebianInstall.cmake, one package each, with the prefix /usr:
#   libquorvelN_VERSION_ARCH.deb       the library: shlibs (>=), symbols
#   libquorvel-updateN_VERSION_ARCH.deb  the update library: shlibs, symbols
#   libquorvel-dev_VERSION_ARCH.deb    what a host builds with
#   quorvel_VERSION_ARCH.deb           the tool and its udev rule
#   python3-quorvel_VERSION_all.deb    the Python package of the update library
# Native packages (upstream makes them; the version has no Debian revision),
# so each changelog is changelog.gz, made from CHANGELOG.md.
include(${CMAKE_CURRENT_LIST_DIR}/Changelog.cmake)
set(debian_in ${CMAKE_SOURCE_DIR}/contrib/debian)
set(debian_out ${CMAKE_BINARY_DIR}/debian)
string(TOLOWER ${QUORVEL_VID} QUORVEL_UDEV_VID)
string(TOLOWER ${QUORVEL_PID} QUORVEL_UDEV_PID)
foreach(script postinst postrm)
    configure_file(${debian_in}/${script}.in ${debian_out}/${script} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
configure_file(${debian_in}/copyright.in ${debian_out}/copyright @ONLY)
quorvel_debian_changelog(${CMAKE_SOURCE_DIR}/CHANGELOG.md ${debian_out}/changelog quorvel "${QUORVEL_MAINTAINER}")

# A symbols file: the version node of a version script and every export in
# it, each since the version that brought it (all of them: the first release).
function(quorvel_debian_symbols map soname package output)
    file(STRINGS ${map} lines)
    set(version_node "")
    set(exports "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^(QUORVEL_[A-Z_]*[0-9.]+) {")
            set(version_node ${CMAKE_MATCH_1})
        elseif(line MATCHES "^ +([A-Za-z_][A-Za-z0-9_]*);$")
            list(APPEND exports ${CMAKE_MATCH_1})
        endif()
    endforeach()
    if(NOT version_node OR NOT exports)
        message(FATAL_ERROR "${map} names no version node or no export")
    endif()
    list(APPEND exports ${version_node})
    list(SORT exports)
    set(symbols "${soname} ${package} #MINVER#\n")
    string(APPEND symbols "* Build-Depends-Package: ${QUORVEL_DEB_DEV}\n")
    foreach(name IN LISTS exports)
        string(APPEND symbols " ${name}@${version_node} ${PROJECT_VERSION}\n")
    endforeach()
    file(WRITE ${output} "${symbols}")
endfunction()
quorvel_debian_symbols(${CMAKE_SOURCE_DIR}/platform/posix/Exports.map libquorvel.so.${PROJECT_VERSION_MAJOR}
    ${QUORVEL_DEB_LIBRARY} ${debian_out}/symbols)
quorvel_debian_symbols(${CMAKE_SOURCE_DIR}/programs/update-library/Exports.map
    libquorvel-update.so.${PROJECT_VERSION_MAJOR} ${QUORVEL_DEB_UPDATE_LIBRARY}
    ${debian_out}/${QUORVEL_DEB_UPDATE_LIBRARY}/symbols)

# The architecture of the packages, as CPack would find it, for the bills of
# materials' names too.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE QUORVEL_DEB_ARCHITECTURE
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUORVEL_DEB_ARCHITECTURE})
set(CPACK_QUORVEL_DEB_ARCHITECTURE ${QUORVEL_DEB_ARCHITECTURE})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUORVEL_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The dependencies on the C and C++ runtimes and libusb, as dpkg-shlibdeps
# finds them; the library's own shlibs file, which asks for this version or
# later of it (the twelve functions never change within a soname).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

string(TOUPPER ${QUORVEL_DEB_LIBRARY} library)
string(TOUPPER ${QUORVEL_DEB_DEV} dev)
string(TOUPPER ${QUORVEL_DEB_TOOL} tool)
set(CPACK_DEBIAN_${library}_PACKAGE_NAME ${QUORVEL_DEB_LIBRARY})
set(CPACK_DEBIAN_${library}_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_${library}_DESCRIPTION "device access for the mouse firmware updater
libquorvel reaches the mouse in update mode over USB (libusb-1.0): it counts
the mice, opens the two bulk pipes of one, queries its firmware version and
streams a firmware image to it, through twelve plain C functions.
.
This package holds the shared library.")
# The loader's cache is made again after the library comes or goes, by the
# ldconfig trigger; the library's postinst and postrm do nothing, and keep
# CPack from writing ones that call ldconfig.
foreach(package ${QUORVEL_DEB_LIBRARY} ${QUORVEL_DEB_UPDATE_LIBRARY})
    foreach(script postinst postrm)
        configure_file(${debian_in}/library-script.in ${debian_out}/${package}/${script} @ONLY
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endforeach()
endforeach()
set(CPACK_DEBIAN_${library}_PACKAGE_CONTROL_EXTRA ${debian_in}/triggers ${debian_out}/symbols
    ${debian_out}/${QUORVEL_DEB_LIBRARY}/postinst ${debian_out}/${QUORVEL_DEB_LIBRARY}/postrm)

string(TOUPPER ${QUORVEL_DEB_UPDATE_LIBRARY} update_library)
set(CPACK_DEBIAN_${update_library}_PACKAGE_NAME ${QUORVEL_DEB_UPDATE_LIBRARY})
set(CPACK_DEBIAN_${update_library}_PACKAGE_SECTION libs)
# Like the tool, it links the library of this build, whose package
# dpkg-shlibdeps does not know yet.
set(CPACK_DEBIAN_${update_library}_PACKAGE_DEPENDS "${QUORVEL_DEB_LIBRARY} (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_${update_library}_DESCRIPTION "whole firmware update of the mouse, as a C library
libquorvel-update runs the whole firmware update of the mouse in update mode
over libquorvel, as the quorvel-update tool does: it checks the image before
anything is sent, counts the mice first and reports success only once the
mouse reads back the new version. Its outcomes are identifiers with stable
numbers, for hosts in any language.
.
This package holds the shared library.")
set(CPACK_DEBIAN_${update_library}_PACKAGE_CONTROL_EXTRA ${debian_in}/triggers
    ${debian_out}/${QUORVEL_DEB_UPDATE_LIBRARY}/symbols
    ${debian_out}/${QUORVEL_DEB_UPDATE_LIBRARY}/postinst ${debian_out}/${QUORVEL_DEB_UPDATE_LIBRARY}/postrm)

set(CPACK_DEBIAN_${dev}_PACKAGE_NAME ${QUORVEL_DEB_DEV})
set(CPACK_DEBIAN_${dev}_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_${dev}_PACKAGE_DEPENDS
    "${QUORVEL_DEB_LIBRARY} (= ${PROJECT_VERSION}), ${QUORVEL_DEB_UPDATE_LIBRARY} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_${dev}_DESCRIPTION "device access for the mouse firmware updater - development files
libquorvel reaches the mouse in update mode over USB (libusb-1.0): it counts
the mice, opens the two bulk pipes of one, queries its firmware version and
streams a firmware image to it, through twelve plain C functions.
.
This package holds what a host program builds with: the headers, the
links to the library and to the update library, their pkg-config files
and the CMake package (find_package(Quorvel) gives Quorvel::Quorvel and
Quorvel::QuorvelUpdate), and the document for host authors.")

set(CPACK_DEBIAN_${tool}_PACKAGE_NAME ${QUORVEL_DEB_TOOL})
set(CPACK_DEBIAN_${tool}_PACKAGE_SECTION utils)
# dpkg-shlibdeps finds the library in the build tree but knows no package of
# it yet: the dependency is the one its shlibs file gives.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_${tool}_PACKAGE_DEPENDS "${QUORVEL_DEB_LIBRARY} (>= ${PROJECT_VERSION})")
# The manual page and the no-mouse advice cite lsusb.
set(CPACK_DEBIAN_${tool}_PACKAGE_SUGGESTS usbutils)
set(CPACK_DEBIAN_${tool}_PACKAGE_CONTROL_EXTRA ${debian_out}/postinst ${debian_out}/postrm)
set(CPACK_DEBIAN_${tool}_DESCRIPTION "firmware updater for the mouse over USB
quorvel-update reads the firmware version of the mouse in update mode and
writes a firmware image to it over USB, checking the image before anything
is sent and the version the mouse reports afterwards.
.
This package holds the tool with its manual page and bash completion, and
the udev rule that lets the user at the seat open the mouse.")

# Pure Python, the same on every architecture; ctypes loads the update
# library of this very version, by its soname.
string(TOUPPER ${QUORVEL_DEB_PYTHON} python)
set(QUORVEL_PYTHON_MODULE quorvel)
configure_file(${debian_in}/python3-prerm.in ${debian_out}/${QUORVEL_DEB_PYTHON}/prerm @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_${python}_PACKAGE_NAME ${QUORVEL_DEB_PYTHON})
set(CPACK_DEBIAN_${python}_PACKAGE_SECTION python)
set(CPACK_DEBIAN_${python}_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_${python}_PACKAGE_DEPENDS "${QUORVEL_DEB_UPDATE_LIBRARY} (= ${PROJECT_VERSION}), python3:any")
set(CPACK_DEBIAN_${python}_PACKAGE_CONTROL_EXTRA ${debian_out}/${QUORVEL_DEB_PYTHON}/prerm)
set(CPACK_DEBIAN_${python}_DESCRIPTION "whole firmware update of the mouse, from Python 3
The quorvel module runs the whole firmware update of the mouse in update
mode through libquorvel-update, as the quorvel-update tool does: it loads
and checks an image, reads the mouse, and runs the update with a progress
callable and a stop event, reporting success only once the mouse reads
back the new version. Its outcomes are enumerations and exceptions that
carry the library's sentence and advice.
.
This package holds the Python 3 module.")

# Multi-Arch (deb-control(5)), set by ReproducibleArchives.cmake, which CPack
# cannot write. The libraries and the -dev package lie in /usr/lib/TRIPLET and
# are co-installable for several architectures ("same"): what they hold
# outside it is the same for every architecture. The tool's interface, a
# command, a udev rule and a manual page, is one on every architecture, so
# that it may satisfy the dependency of a package of another ("foreign").
# The Python package is neither: the interpreter that imports it loads the
# update library of its own architecture, which its dependency names ("no").
set(CPACK_QUORVEL_DEB_MULTI_ARCH ${QUORVEL_DEB_LIBRARY}=same ${QUORVEL_DEB_UPDATE_LIBRARY}=same ${QUORVEL_DEB_DEV}=same
    ${QUORVEL_DEB_TOOL}=foreign ${QUORVEL_DEB_PYTHON}=no)

# Only these components go into packages (PackagingPerGenerator.cmake), and
# what only a package carries is added to each (PackageStage.cmake).
set(CPACK_QUORVEL_DEB_COMPONENTS ${QUORVEL_DEB_LIBRARY} ${QUORVEL_DEB_UPDATE_LIBRARY} ${QUORVEL_DEB_DEV}
    ${QUORVEL_DEB_TOOL} ${QUORVEL_DEB_PYTHON})
# Those of every architecture, whose bills of materials are named for "all".
set(CPACK_QUORVEL_DEB_ARCHITECTURE_ALL ${QUORVEL_DEB_PYTHON})

# The fwupd plugin (the fwupd preset): fwupd loads only a plugin of its very
# version, so the package asks for exactly the Debian version it was built
# against, beside what dpkg-shlibdeps finds.
if(TARGET fu_plugin_quorvel)
    string(TOUPPER ${QUORVEL_DEB_FWUPD} fwupd_plugin)
    set(CPACK_DEBIAN_${fwupd_plugin}_PACKAGE_NAME ${QUORVEL_DEB_FWUPD})
    set(CPACK_DEBIAN_${fwupd_plugin}_PACKAGE_SECTION admin)
    set(CPACK_DEBIAN_${fwupd_plugin}_PACKAGE_DEPENDS "fwupd (= ${QUORVEL_FWUPD_DEBIAN_VERSION})")
    set(CPACK_DEBIAN_${fwupd_plugin}_DESCRIPTION "fwupd plugin for the mouse in update mode
With this plugin, fwupd (fwupdmgr, GNOME Software, KDE Discover) lists the
mouse in update mode and installs its firmware from a cabinet archive, as
it does for other devices. It speaks the mouse's update protocol through
fwupd's own USB support and reads the version back before it reports
success.
.
It is built for fwupd ${QUORVEL_FWUPD_DEBIAN_VERSION} only: fwupd loads no
plugin built against another version.")
    list(APPEND CPACK_QUORVEL_DEB_COMPONENTS ${QUORVEL_DEB_FWUPD})
    # It goes with the fwupd of its own architecture only: fwupd is not
    # Multi-Arch, and the plugin lies in fwupd's folder in /usr/lib/TRIPLET.
    list(APPEND CPACK_QUORVEL_DEB_MULTI_ARCH ${QUORVEL_DEB_FWUPD}=no)
endif()
set(CPACK_QUORVEL_DEBIAN_DIR ${debian_out})
set(CPACK_QUORVEL_DEBIAN_SOURCE_DIR ${debian_in})
# Where the debug information of the stripped binaries goes, by build ID.
set(CPACK_QUORVEL_DEBUG_DIR ${CMAKE_BINARY_DIR}/debug)
find_program(QUORVEL_OBJCOPY NAMES objcopy REQUIRED)
find_program(QUORVEL_STRIP NAMES strip REQUIRED)
set(CPACK_QUORVEL_OBJCOPY ${QUORVEL_OBJCOPY})
set(CPACK_QUORVEL_STRIP ${QUORVEL_STRIP})
