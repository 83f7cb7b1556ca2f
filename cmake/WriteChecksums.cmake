# Run by CPack once the archives are made, while they still lie in its
# staging folder: SHA256SUMS for them in the package directory, where CPack
# then copies them, in the format `sha256sum -c SHA256SUMS` checks.
set(sums "")
# The MSI is written straight into the package directory (PackageMsi.cmake).
set(packages ${CPACK_PACKAGE_FILES})
if(CPACK_QUORVEL_MSI AND EXISTS ${CPACK_QUORVEL_MSI})
    list(APPEND packages ${CPACK_QUORVEL_MSI})
endif()
foreach(package IN LISTS packages)
    file(SHA256 ${package} hash)
    get_filename_component(name ${package} NAME)
    string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
message(STATUS "Checksums written to ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
