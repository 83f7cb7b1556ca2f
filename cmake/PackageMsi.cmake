# Run by CPack after the zip is made again (after ReproducibleArchives.cmake,
# before WriteChecksums.cmake): the MSI of the same staged install tree, into
# the package directory, signed in a signed release.
set(msi ${CPACK_PACKAGE_DIRECTORY}/${CPACK_QUORVEL_MSI_NAME})
set(files "")
set(installed "")
foreach(entry IN LISTS CPACK_QUORVEL_MSI_TREE_FILES)
    string(REPLACE "|" ";" pair "${entry}")
    list(GET pair 0 name)
    list(GET pair 1 path)
    list(APPEND files "${name}|${CPACK_TEMPORARY_DIRECTORY}/${path}")
    set(as ${name})
    foreach(rename IN LISTS CPACK_QUORVEL_MSI_INSTALLED_NAMES)
        if(rename MATCHES "^${name}=(.+)$")
            set(as ${CMAKE_MATCH_1})
        endif()
    endforeach()
    list(APPEND installed "${as}=${CPACK_TEMPORARY_DIRECTORY}/${path}")
endforeach()
# Its bill of materials, of the files as it installs them.
include(${CMAKE_CURRENT_LIST_DIR}/WriteSbom.cmake)
set(sbom ${CPACK_TOPLEVEL_DIRECTORY}/msi/quorvel.spdx.json)
file(MAKE_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}/msi)
quorvel_write_sbom(${sbom} ${CPACK_PACKAGE_NAME} FILES ${installed})
list(APPEND files "quorvel.spdx.json|${sbom}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -DWIXL=${CPACK_QUORVEL_WIXL} -DWXS=${CPACK_QUORVEL_MSI_WXS}
            -DICON=${CPACK_QUORVEL_MSI_ICON} -DVERSION=${CPACK_PACKAGE_VERSION} -DOUTPUT=${msi} "-DFILES=${files}"
            -DHOMEPAGE=${CPACK_QUORVEL_HOMEPAGE}
            -DEPOCH=${CPACK_QUORVEL_SOURCE_DATE_EPOCH} -DPYTHON=${CPACK_QUORVEL_PYTHON}
            -DSUMMARY=${CPACK_QUORVEL_MSI_SUMMARY_SCRIPT}
            -P ${CPACK_QUORVEL_MSI_SCRIPT}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "building ${msi} failed")
endif()
if(CPACK_QUORVEL_SIGN_SCRIPT)
    include(${CPACK_QUORVEL_SIGN_SCRIPT})
    quorvel_authenticode_sign(${msi})
endif()
