# Run by CPack once the packages of a generator are made, while they still
# lie in its staging folder: SHA256SUMS for them in the package directory,
# where CPack then copies them, in the format `sha256sum -c SHA256SUMS`
# checks. Each generator (the archive, the Debian package) runs it: the sums
# of the others' packages stay, those of files no longer there go. The MSI is
# written straight into the package directory (PackageMsi.cmake) and counts
# as one of the archive's.
set(sums_file ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS)
set(kept "")
set(written "")
set(packages ${CPACK_PACKAGE_FILES})
if(CPACK_QUORVEL_MSI AND EXISTS ${CPACK_QUORVEL_MSI})
    list(APPEND packages ${CPACK_QUORVEL_MSI})
endif()
foreach(package IN LISTS packages)
    get_filename_component(name ${package} NAME)
    list(APPEND written ${name})
endforeach()
if(EXISTS ${sums_file})
    file(STRINGS ${sums_file} lines)
    foreach(line IN LISTS lines)
        if(line MATCHES "^[0-9a-f]+  (.+)$" AND EXISTS ${CPACK_PACKAGE_DIRECTORY}/${CMAKE_MATCH_1})
            list(FIND written ${CMAKE_MATCH_1} again)
            if(again EQUAL -1)
                string(APPEND kept "${line}\n")
            endif()
        endif()
    endforeach()
endif()
set(sums "${kept}")
foreach(package IN LISTS packages)
    file(SHA256 ${package} hash)
    get_filename_component(name ${package} NAME)
    string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${sums_file} "${sums}")
message(STATUS "Checksums written to ${sums_file}")
