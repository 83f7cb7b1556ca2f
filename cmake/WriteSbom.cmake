# Included by CPack's scripts (PackageStage.cmake, DebianStage.cmake,
# PackageMsi.cmake): the bill of materials of what they stage.
#   quorvel_write_sbom(OUTPUT PACKAGE FOLDER ROOT)       every file below ROOT
#   quorvel_write_sbom(OUTPUT PACKAGE FILES NAME=PATH...) these files, as named
# OUTPUT is not listed in itself; when it ends in .gz it is compressed. The
# package's version, supplier, license and address are the release's; its
# time SOURCE_DATE_EPOCH.
function(quorvel_write_sbom output package mode)
    if(mode STREQUAL "FOLDER")
        set(inputs --folder ${ARGN})
    else()
        set(inputs "")
        foreach(entry IN LISTS ARGN)
            list(APPEND inputs --file ${entry})
        endforeach()
    endif()
    if(output MATCHES "\\.gz$")
        list(APPEND inputs --gzip)
    endif()
    execute_process(COMMAND ${CPACK_QUORVEL_PYTHON} ${CPACK_QUORVEL_SBOM_SCRIPT}
            --components ${CPACK_QUORVEL_SBOM_COMPONENTS} --package ${package}
            --version ${CPACK_PACKAGE_VERSION} --license ${CPACK_QUORVEL_SBOM_LICENSE}
            --supplier ${CPACK_QUORVEL_SBOM_SUPPLIER} --homepage ${CPACK_QUORVEL_HOMEPAGE}
            --epoch ${CPACK_QUORVEL_SOURCE_DATE_EPOCH} --output ${output} ${inputs}
        RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "Spdx.py could not write ${output}: ${error}")
    endif()
endfunction()
