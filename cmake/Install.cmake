# The install tree of either build: the library, the update library, the
# updater, the public headers, a CMake config package exporting Quorvel::Quorvel, the license and
# the documentation; on Linux also a pkg-config file, on Windows also an
# import library for hosts built for the MSVC ABI. Included from the top
# CMakeLists.txt once every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Folders made by the install have these modes whatever the umask, so that
# the packages made from it do too.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(QUORVEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvel)
set(QUORVEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quorvel)

if(WIN32)
    # MinGW's import library keeps its usual name whatever the DLL is called.
    set_target_properties(Quorvel PROPERTIES IMPORT_PREFIX lib IMPORT_SUFFIX .dll.a)
    install(TARGETS Quorvel EXPORT QuorvelTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    # The DLL's separate debug file, made beside it when the DLL is linked;
    # the stripped DLL names it in .gnu_debuglink.
    install(FILES $<TARGET_FILE_DIR:Quorvel>/Quorvel.dll.debug
        DESTINATION ${CMAKE_INSTALL_BINDIR})
    include(${CMAKE_CURRENT_LIST_DIR}/MsvcImportLibrary.cmake)
    # The update library beside Quorvel.dll, which it loads from its own folder.
    install(TARGETS quorvel_update_library EXPORT QuorvelTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
else()
    # One soname per major version. The platform layer is inside the
    # library, which needs nothing of the project's beside it.
    set_target_properties(quorvel PROPERTIES
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}
        EXPORT_NAME Quorvel)
    install(TARGETS quorvel EXPORT QuorvelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

    # The .pc file finds its prefix from where it lies, so an unpacked
    # archive works wherever it is.
    file(RELATIVE_PATH pc_to_prefix
        /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
    string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
    set(QUORVEL_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
    set(QUORVEL_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
    configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvel.pc.in
        ${CMAKE_BINARY_DIR}/generated/quorvel.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/generated/quorvel.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

    # The update library finds libquorvel.so.1 beside itself in the archive.
    set_target_properties(quorvel_update_library PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS quorvel_update_library EXPORT QuorvelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvel-update.pc.in
        ${CMAKE_BINARY_DIR}/generated/quorvel-update.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/generated/quorvel-update.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

if(TARGET quorvel-update)
    if(NOT WIN32)
        file(RELATIVE_PATH tool_to_libdir
            /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
        set_target_properties(quorvel-update PROPERTIES INSTALL_RPATH "$ORIGIN/${tool_to_libdir}")
    endif()
    install(TARGETS quorvel-update RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET quorvel-updater)
    install(TARGETS quorvel-updater RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${CMAKE_SOURCE_DIR}/include/quorvel.h ${CMAKE_SOURCE_DIR}/include/quorvel-update.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The update library's Python wheel and C# assembly, where the build made
# them (docs/hosts.md).
if(TARGET qv_python_wheel)
    install(FILES ${CMAKE_BINARY_DIR}/python-dist/quorvel-${PROJECT_VERSION}-py3-none-any.whl
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel/python)
endif()
if(TARGET qv_dotnet_assembly)
    install(FILES ${CMAKE_BINARY_DIR}/dotnet/Quorvel.Managed.dll ${CMAKE_BINARY_DIR}/dotnet/Quorvel.Managed.dll.config
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel/dotnet)
endif()

install(EXPORT QuorvelTargets
    NAMESPACE Quorvel::
    FILE QuorvelTargets.cmake
    DESTINATION ${QUORVEL_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuorvelConfig.cmake.in
    ${CMAKE_BINARY_DIR}/generated/QuorvelConfig.cmake
    INSTALL_DESTINATION ${QUORVEL_CMAKE_DIR})
# Same major version, same pointer size: the DLL is 32-bit only.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/QuorvelConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_BINARY_DIR}/generated/QuorvelConfig.cmake
    ${CMAKE_BINARY_DIR}/generated/QuorvelConfigVersion.cmake
    DESTINATION ${QUORVEL_CMAKE_DIR})

install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/README.md
    DESTINATION ${QUORVEL_DOC_DIR})
# Each system's own documents: the Windows one with the screenshots it shows.
if(WIN32)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${QUORVEL_DOC_DIR}
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN linux.md EXCLUDE)
else()
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${QUORVEL_DOC_DIR}
        FILES_MATCHING PATTERN "*.md" PATTERN windows.md EXCLUDE PATTERN images EXCLUDE)
endif()
# The library carries fast_float (Debian's libfast-float-dev), compiled in;
# the Windows binaries carry MinGW-w64's runtime (the CRT's start-up code,
# libmingwex, winpthreads), and QuorvelUpdate.dll and the programs also
# libstdc++'s own copies of fast_float and Ryu, linked in statically. Their
# terms ask for the notice to travel with the binaries. GCC's runtime
# libraries ask for none: their runtime library exception lets a binary that
# GCC made with them be conveyed under terms of one's choice.
find_file(QUORVEL_FAST_FLOAT_NOTICE copyright PATHS /usr/share/doc/libfast-float-dev NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${QUORVEL_FAST_FLOAT_NOTICE}
    DESTINATION ${QUORVEL_DOC_DIR}/third-party RENAME fast_float.copyright)
if(WIN32)
    install(FILES /usr/share/doc/mingw-w64-common/copyright
        DESTINATION ${QUORVEL_DOC_DIR}/third-party RENAME mingw-w64-runtime.copyright)
    # Written from GCC's Debian source by tools/libstdcxx-notices.sh.
    install(FILES ${CMAKE_SOURCE_DIR}/contrib/notices/libstdcxx-fast_float.notice
        ${CMAKE_SOURCE_DIR}/contrib/notices/libstdcxx-ryu.notice DESTINATION ${QUORVEL_DOC_DIR}/third-party)
else()
    include(${CMAKE_CURRENT_LIST_DIR}/DebianInstall.cmake)
endif()
