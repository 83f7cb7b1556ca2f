# Run by CPack once the packages of a generator are made, while they still
# lie in its staging folder: SHA256SUMS-SYSTEM for them in the package
# directory, where CPack then copies them, in the format `sha256sum -c`
# checks; named by the system (linux-x86_64, win32), so that the two builds'
# files can lie in one release folder. Each generator (the archive, the Debian package) runs it: the sums
# of the others' packages stay, those of files no longer there go. The MSI is
# written straight into the package directory (PackageMsi.cmake) and counts
# as one of the archive's. The lines are in the order of the names. With a
# key (Signing.cmake), gpg signs the file.
set(sums_file ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS-${CPACK_SYSTEM_NAME})
set(entries "")
set(written "")
set(packages ${CPACK_PACKAGE_FILES})
if(CPACK_QUORVEL_MSI_NAME AND EXISTS ${CPACK_PACKAGE_DIRECTORY}/${CPACK_QUORVEL_MSI_NAME})
    list(APPEND packages ${CPACK_PACKAGE_DIRECTORY}/${CPACK_QUORVEL_MSI_NAME})
endif()
foreach(package IN LISTS packages)
    get_filename_component(name ${package} NAME)
    file(SHA256 ${package} hash)
    list(APPEND written ${name})
    list(APPEND entries "${name}|${hash}")
endforeach()
if(EXISTS ${sums_file})
    file(STRINGS ${sums_file} lines)
    foreach(line IN LISTS lines)
        if(line MATCHES "^([0-9a-f]+)  (.+)$" AND EXISTS ${CPACK_PACKAGE_DIRECTORY}/${CMAKE_MATCH_2})
            list(FIND written ${CMAKE_MATCH_2} again)
            if(again EQUAL -1)
                list(APPEND entries "${CMAKE_MATCH_2}|${CMAKE_MATCH_1}")
            endif()
        endif()
    endforeach()
endif()
list(SORT entries)
set(sums "")
foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" pair "${entry}")
    list(GET pair 0 name)
    list(GET pair 1 hash)
    string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${sums_file} "${sums}")
message(STATUS "Checksums written to ${sums_file}")

# A detached signature beside it, made again with every generator's sums.
if(CPACK_QUORVEL_CHECKSUMS_GPG_KEY)
    file(REMOVE ${sums_file}.asc)
    execute_process(COMMAND ${CPACK_QUORVEL_GPG} --batch --yes --armor --detach-sign
                            --local-user ${CPACK_QUORVEL_CHECKSUMS_GPG_KEY} --output ${sums_file}.asc ${sums_file}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gpg could not sign ${sums_file}:\n${output}")
    endif()
    message(STATUS "Signed ${sums_file} with ${CPACK_QUORVEL_CHECKSUMS_GPG_KEY}: ${sums_file}.asc")
endif()
