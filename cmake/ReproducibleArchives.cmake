# Run by CPack once the packages of a generator are made, first of the
# post-build scripts: the archive is made again from the same staged tree by
# ReproducibleArchive.py, whose bytes depend on the files alone (CPack takes
# the order of the names from the file system, the modes from the umask and
# the Debian package's member headers from the time of day). The staged files
# carry their final modes already (PackageStage.cmake).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.(tar\\.gz|zip)$")
        set(command ${CMAKE_MATCH_1} ${package} ${CPACK_QUORVEL_SOURCE_DATE_EPOCH} ${CPACK_TEMPORARY_DIRECTORY})
    elseif(package MATCHES "\\.deb$")
        set(command ar-members ${package} ${CPACK_QUORVEL_SOURCE_DATE_EPOCH})
    else()
        continue()
    endif()
    execute_process(COMMAND ${CPACK_QUORVEL_PYTHON} ${CPACK_QUORVEL_ARCHIVE_SCRIPT} ${command}
        RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "ReproducibleArchive.py ${command}: ${error}")
    endif()
endforeach()
