# Run by CPack after the zip is made again (after ReproducibleArchives.cmake,
# before WriteChecksums.cmake): the MSI of the same staged install tree, into
# the package directory, signed in a signed release.
set(msi ${CPACK_PACKAGE_DIRECTORY}/${CPACK_QUORVEL_MSI_NAME})
set(files "")
foreach(entry IN LISTS CPACK_QUORVEL_MSI_TREE_FILES)
    string(REPLACE "|" "|${CPACK_TEMPORARY_DIRECTORY}/" entry "${entry}")
    list(APPEND files "${entry}")
endforeach()
execute_process(
    COMMAND ${CMAKE_COMMAND} -DWIXL=${CPACK_QUORVEL_WIXL} -DWXS=${CPACK_QUORVEL_MSI_WXS}
            -DICON=${CPACK_QUORVEL_MSI_ICON} -DVERSION=${CPACK_PACKAGE_VERSION} -DOUTPUT=${msi} "-DFILES=${files}"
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
