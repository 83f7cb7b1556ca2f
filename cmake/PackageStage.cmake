# Run by CPack on its staging tree before each package is made
# (CPACK_PRE_BUILD_SCRIPTS): on Linux every ELF file is stripped, its debug
# information kept in the build tree (CPACK_QUORVEL_DEBUG_DIR/NAME.debug,
# named by the binary's .gnu_debuglink). In a signed release the Windows
# binaries are signed. The Debian packages get what Debian asks of one
# (DebianStage.cmake), the archives their bill of materials. Last, the modes
# of the whole tree are set.
if(CPACK_QUORVEL_DEBUG_DIR)
    file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
    file(MAKE_DIRECTORY ${CPACK_QUORVEL_DEBUG_DIR})
    foreach(file IN LISTS staged)
        if(IS_SYMLINK ${file})
            continue()
        endif()
        file(READ ${file} magic LIMIT 4 HEX)
        if(NOT magic STREQUAL "7f454c46")
            continue()
        endif()
        get_filename_component(name ${file} NAME)
        set(debug ${CPACK_QUORVEL_DEBUG_DIR}/${name}.debug)
        foreach(step
                "${CPACK_QUORVEL_OBJCOPY};--only-keep-debug;${file};${debug}"
                "${CPACK_QUORVEL_STRIP};--strip-unneeded;--remove-section=.comment;--remove-section=.note;${file}"
                "${CPACK_QUORVEL_OBJCOPY};--add-gnu-debuglink=${debug};${file}")
            execute_process(COMMAND ${step} RESULT_VARIABLE status ERROR_VARIABLE error)
            if(NOT status EQUAL 0)
                message(FATAL_ERROR "${step}: ${error}")
            endif()
        endforeach()
        file(SIZE ${file} size)
        message(STATUS "Stripped ${name} (${size} bytes), debug information in ${debug}")
    endforeach()
endif()

# The Windows binaries are signed before the zip and the MSI take them.
if(CPACK_QUORVEL_SIGN_SCRIPT)
    include(${CPACK_QUORVEL_SIGN_SCRIPT})
    file(GLOB binaries "${CPACK_TEMPORARY_DIRECTORY}/bin/*.dll" "${CPACK_TEMPORARY_DIRECTORY}/bin/*.exe")
    quorvel_authenticode_sign(${binaries})
endif()

if(CPACK_GENERATOR STREQUAL "DEB")
    include(${CMAKE_CURRENT_LIST_DIR}/DebianStage.cmake)
else()
    # The archive's bill of materials, of every file it holds.
    include(${CMAKE_CURRENT_LIST_DIR}/WriteSbom.cmake)
    quorvel_write_sbom(${CPACK_TEMPORARY_DIRECTORY}/share/doc/${CPACK_PACKAGE_NAME}/${CPACK_PACKAGE_NAME}.spdx.json
        ${CPACK_PACKAGE_NAME} FOLDER ${CPACK_TEMPORARY_DIRECTORY})
endif()

# Folders 0755, files 0644 or 0755 as their owner's execute bit says,
# whatever the umask of the folders made above and by CPack.
execute_process(COMMAND chmod -R u+rwX,go+rX,go-w ${CPACK_TEMPORARY_DIRECTORY} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "chmod of the staged tree failed: ${status}")
endif()
