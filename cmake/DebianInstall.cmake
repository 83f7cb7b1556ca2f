# The install rules of the Debian packages, made the way Debian makes a
# library's packages, apart from the archive's (which stay relocatable, with
# lib/ beside bin/ and the tool's RUNPATH $ORIGIN/../lib). Each rule belongs
# to the component of its package and is left out of a plain install
# (EXCLUDE_FROM_ALL); DebianPackage.cmake makes one package per component:
#   libquorvelN      the library in /usr/lib/TRIPLET, nothing else
#   libquorvel-updateN  the update library in /usr/lib/TRIPLET, nothing else
#   libquorvel-dev   the headers, the libquorvel.so and libquorvel-update.so
#                    links, the .pc files (with plain /usr paths) and the
#                    CMake package in /usr/lib/TRIPLET, the hosts' document
#   quorvel          the tool without a RUNPATH, its udev rule, manual page,
#                    completion and the Linux documents
#   python3-quorvel  the update library's Python package (pure Python, for
#                    every architecture)
# Included by Install.cmake in the Linux build.
set(QUORVEL_DEB_LIBRARY libquorvel${PROJECT_VERSION_MAJOR})
set(QUORVEL_DEB_UPDATE_LIBRARY libquorvel-update${PROJECT_VERSION_MAJOR})
set(QUORVEL_DEB_DEV libquorvel-dev)
set(QUORVEL_DEB_TOOL quorvel)
set(QUORVEL_DEB_PYTHON python3-quorvel)
if(NOT CMAKE_LIBRARY_ARCHITECTURE)
    message(FATAL_ERROR "the compiler names no multiarch triplet (CMAKE_LIBRARY_ARCHITECTURE): the Debian packages need it")
endif()
set(deb_libdir lib/${CMAKE_LIBRARY_ARCHITECTURE})
set(deb_cmake_dir ${deb_libdir}/cmake/Quorvel)
set(deb_doc_dir share/doc/${QUORVEL_DEB_TOOL})

install(TARGETS quorvel EXPORT QuorvelDebianTargets
    LIBRARY DESTINATION ${deb_libdir} COMPONENT ${QUORVEL_DEB_LIBRARY}
            NAMELINK_COMPONENT ${QUORVEL_DEB_DEV} EXCLUDE_FROM_ALL
    INCLUDES DESTINATION include)

# The update library finds libquorvel.so.1 where the loader looks: the
# archive's RUNPATH is dropped.
install(TARGETS quorvel_update_library EXPORT QuorvelDebianTargets
    LIBRARY DESTINATION ${deb_libdir} COMPONENT ${QUORVEL_DEB_UPDATE_LIBRARY}
            NAMELINK_COMPONENT ${QUORVEL_DEB_DEV} EXCLUDE_FROM_ALL
    INCLUDES DESTINATION include)
install(CODE "file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${deb_libdir}/$<TARGET_FILE_NAME:quorvel_update_library>\")"
    COMPONENT ${QUORVEL_DEB_UPDATE_LIBRARY} EXCLUDE_FROM_ALL)

install(FILES ${CMAKE_SOURCE_DIR}/include/quorvel.h ${CMAKE_SOURCE_DIR}/include/quorvel-update.h DESTINATION include
    COMPONENT ${QUORVEL_DEB_DEV} EXCLUDE_FROM_ALL)
set(QUORVEL_PC_PREFIX /usr)
set(QUORVEL_PC_LIBDIR ${deb_libdir})
configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvel.pc.in ${CMAKE_BINARY_DIR}/generated/debian/quorvel.pc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvel-update.pc.in ${CMAKE_BINARY_DIR}/generated/debian/quorvel-update.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/debian/quorvel.pc ${CMAKE_BINARY_DIR}/generated/debian/quorvel-update.pc
    DESTINATION ${deb_libdir}/pkgconfig COMPONENT ${QUORVEL_DEB_DEV} EXCLUDE_FROM_ALL)
install(EXPORT QuorvelDebianTargets NAMESPACE Quorvel:: FILE QuorvelTargets.cmake
    DESTINATION ${deb_cmake_dir} COMPONENT ${QUORVEL_DEB_DEV} EXCLUDE_FROM_ALL)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuorvelConfig.cmake.in
    ${CMAKE_BINARY_DIR}/generated/debian/QuorvelConfig.cmake
    INSTALL_DESTINATION ${deb_cmake_dir})
install(FILES ${CMAKE_BINARY_DIR}/generated/debian/QuorvelConfig.cmake
    ${CMAKE_BINARY_DIR}/generated/QuorvelConfigVersion.cmake
    DESTINATION ${deb_cmake_dir} COMPONENT ${QUORVEL_DEB_DEV} EXCLUDE_FROM_ALL)

# The library lies where the loader looks: the tool needs no RUNPATH. The
# target's INSTALL_RPATH serves the archive; this copy drops it.
install(TARGETS quorvel-update RUNTIME DESTINATION bin COMPONENT ${QUORVEL_DEB_TOOL} EXCLUDE_FROM_ALL)
install(CODE "file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/quorvel-update\")"
    COMPONENT ${QUORVEL_DEB_TOOL} EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_BINARY_DIR}/contrib/udev/70-quorvel.rules DESTINATION lib/udev/rules.d
    COMPONENT ${QUORVEL_DEB_TOOL} EXCLUDE_FROM_ALL)
install(FILES ${QUORVEL_MAN_PAGE} DESTINATION share/man/man1 COMPONENT ${QUORVEL_DEB_TOOL} EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/contrib/bash-completion/quorvel-update
    DESTINATION share/bash-completion/completions COMPONENT ${QUORVEL_DEB_TOOL} EXCLUDE_FROM_ALL)
# The Linux documents: copyright holds the license (PackageStage.cmake).
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${deb_doc_dir} COMPONENT ${QUORVEL_DEB_TOOL} EXCLUDE_FROM_ALL)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${deb_doc_dir} COMPONENT ${QUORVEL_DEB_TOOL} EXCLUDE_FROM_ALL
    FILES_MATCHING PATTERN "*.md" PATTERN windows.md EXCLUDE PATTERN hosts.md EXCLUDE PATTERN images EXCLUDE)
# The hosts' document goes with what hosts build with.
install(FILES ${CMAKE_SOURCE_DIR}/docs/hosts.md DESTINATION share/doc/${QUORVEL_DEB_DEV}
    COMPONENT ${QUORVEL_DEB_DEV} EXCLUDE_FROM_ALL)

# The Python package where Debian's python3 finds the system's packages of
# every Python version: it holds no extension module. Its README says where
# it finds the update library.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/programs/update-library/python/quorvel DESTINATION lib/python3/dist-packages
    COMPONENT ${QUORVEL_DEB_PYTHON} EXCLUDE_FROM_ALL
    FILES_MATCHING PATTERN "*.py" PATTERN py.typed PATTERN __pycache__ EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/programs/update-library/python/README.md DESTINATION share/doc/${QUORVEL_DEB_PYTHON}
    COMPONENT ${QUORVEL_DEB_PYTHON} EXCLUDE_FROM_ALL)

# The fwupd plugin, where a fwupd preset built it: the module in the plugin
# folder of exactly the fwupd it was built against (with that folder as its
# RUNPATH, for fwupd's private libraries), its quirk file where fwupd reads
# its quirks, and its README.
if(TARGET fu_plugin_quorvel)
    set(QUORVEL_DEB_FWUPD quorvel-fwupd-plugin)
    install(TARGETS fu_plugin_quorvel LIBRARY DESTINATION ${deb_libdir}/fwupd-${QUORVEL_FWUPD_VERSION}
        COMPONENT ${QUORVEL_DEB_FWUPD} EXCLUDE_FROM_ALL)
    install(FILES ${CMAKE_BINARY_DIR}/fwupd/quirks/quorvel.quirk DESTINATION share/fwupd/quirks.d
        COMPONENT ${QUORVEL_DEB_FWUPD} EXCLUDE_FROM_ALL)
    install(FILES ${CMAKE_SOURCE_DIR}/contrib/fwupd/README.md DESTINATION share/doc/${QUORVEL_DEB_FWUPD}
        COMPONENT ${QUORVEL_DEB_FWUPD} EXCLUDE_FROM_ALL)
endif()
