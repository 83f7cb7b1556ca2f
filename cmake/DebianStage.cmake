# Included by PackageStage.cmake for the Debian packages: what Debian asks of
# each package beside its files, in its staged tree (one per component):
# copyright, changelog.gz made from CHANGELOG.md, the documents above 4 KiB
# compressed with gzip -9n (Policy 12.3; copyright never), and lintian's
# overrides where a package has any (contrib/debian/PACKAGE.lintian-overrides);
# last its bill of materials, PACKAGE_ARCH.spdx.json(.gz), of all of that.
include(${CMAKE_CURRENT_LIST_DIR}/WriteSbom.cmake)
function(quorvel_gzip file)
    execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip of ${file} failed: ${status}")
    endif()
endfunction()

foreach(package IN LISTS CPACK_QUORVEL_DEB_COMPONENTS)
    set(root ${CPACK_TEMPORARY_DIRECTORY}/${package}${CPACK_PACKAGING_INSTALL_PREFIX})
    if(NOT IS_DIRECTORY ${root})
        message(FATAL_ERROR "no staged tree ${root} of the package ${package}")
    endif()
    set(doc ${root}/share/doc/${package})
    file(MAKE_DIRECTORY ${doc})
    file(COPY ${CPACK_QUORVEL_DEBIAN_DIR}/copyright DESTINATION ${doc})
    file(COPY ${CPACK_QUORVEL_DEBIAN_DIR}/changelog DESTINATION ${doc})
    file(GLOB documents LIST_DIRECTORIES false ${doc}/*)
    foreach(document IN LISTS documents)
        file(SIZE ${document} size)
        if((document MATCHES "/changelog$" OR size GREATER 4096) AND NOT document MATCHES "/copyright$|\\.gz$")
            quorvel_gzip(${document})
        endif()
    endforeach()
    set(overrides ${CPACK_QUORVEL_DEBIAN_SOURCE_DIR}/${package}.lintian-overrides)
    if(EXISTS ${overrides})
        file(MAKE_DIRECTORY ${root}/share/lintian/overrides)
        file(COPY_FILE ${overrides} ${root}/share/lintian/overrides/${package})
    endif()
    # Named by the architecture: it lists the package's binaries, and a
    # package of several architectures at once (Multi-Arch: same) must hold
    # the same bytes under each shared name. Compressed when above 4 KiB, and
    # then it names itself by its compressed name.
    # list(FIND), not IN_LIST: CPack runs this script under the policies of
    # the tree that packages, and the fwupd tree's leave CMP0057 unset.
    set(architecture ${CPACK_QUORVEL_DEB_ARCHITECTURE})
    list(FIND CPACK_QUORVEL_DEB_ARCHITECTURE_ALL ${package} all_at)
    if(all_at GREATER_EQUAL 0)
        set(architecture all)
    endif()
    set(sbom ${doc}/${package}_${architecture}.spdx.json)
    quorvel_write_sbom(${sbom} ${package} FOLDER ${CPACK_TEMPORARY_DIRECTORY}/${package})
    file(SIZE ${sbom} size)
    if(size GREATER 4096)
        file(REMOVE ${sbom})
        quorvel_write_sbom(${sbom}.gz ${package} FOLDER ${CPACK_TEMPORARY_DIRECTORY}/${package})
    endif()
endforeach()
