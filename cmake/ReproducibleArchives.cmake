# Run by CPack once the packages of a generator are made, first of the
# post-build scripts: the archive is made again from the same staged tree by
# ReproducibleArchive.py, whose bytes depend on the files alone (CPack takes
# the order of the names from the file system, the modes from the umask and
# the Debian package's member headers from the time of day); a Debian
# package's control file gains its Multi-Arch field and dpkg's Installed-Size.
# The staged files carry their final modes already (PackageStage.cmake).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.(tar\\.gz|zip)$")
        set(command ${CMAKE_MATCH_1} ${package} ${CPACK_QUORVEL_SOURCE_DATE_EPOCH} ${CPACK_TEMPORARY_DIRECTORY})
    elseif(package MATCHES "/([^/_]+)_[^/]*\\.deb$")
        set(name ${CMAKE_MATCH_1})
        set(multi_arch "")
        foreach(entry IN LISTS CPACK_QUORVEL_DEB_MULTI_ARCH)
            if(entry MATCHES "^${name}=(.+)$")
                set(multi_arch ${CMAKE_MATCH_1})
            endif()
        endforeach()
        if(NOT multi_arch)
            message(FATAL_ERROR "${package}: no Multi-Arch value for it in CPACK_QUORVEL_DEB_MULTI_ARCH")
        endif()
        set(command deb ${package} ${CPACK_QUORVEL_SOURCE_DATE_EPOCH} ${multi_arch})
    else()
        continue()
    endif()
    execute_process(COMMAND ${CPACK_QUORVEL_PYTHON} ${CPACK_QUORVEL_ARCHIVE_SCRIPT} ${command}
        RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "ReproducibleArchive.py ${command}: ${error}")
    endif()
endforeach()
