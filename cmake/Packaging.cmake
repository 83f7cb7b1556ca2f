# The release archive of either build, made from the install tree by
# `cpack --preset native|windows`: quorvel-VERSION-linux-ARCH.tar.gz or
# quorvel-VERSION-win32.zip and the MSI (Msi.cmake), on Linux also the Debian
# packages (cmake/DebianPackage.cmake), with SHA256SUMS-SYSTEM beside them in
# build/PRESET/packages; each with its bill of materials (Sbom.cmake), signed
# when keys are given (Signing.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseSettings.cmake)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "Quorvel project")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
include(${CMAKE_CURRENT_LIST_DIR}/Sbom.cmake)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win32)
else()
    set(CPACK_GENERATOR TGZ DEB)
    string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
    include(${CMAKE_CURRENT_LIST_DIR}/DebianPackage.cmake)
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# One folder inside, named like the archive, holding the install tree.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_QUORVEL_HOMEPAGE ${QUORVEL_HOMEPAGE})
include(${CMAKE_CURRENT_LIST_DIR}/Signing.cmake)

# Every package is made again from its staged tree with the bytes of its
# files alone (ReproducibleArchives.cmake), at the time of the commit.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_QUORVEL_PYTHON ${Python3_EXECUTABLE})
set(CPACK_QUORVEL_ARCHIVE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ReproducibleArchive.py)
set(CPACK_QUORVEL_SOURCE_DATE_EPOCH ${QUORVEL_SOURCE_DATE_EPOCH})
# Per generator: the time of CPack's own archives, the Debian prefix.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingPerGenerator.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStage.cmake)
set(CPACK_POST_BUILD_SCRIPTS
    ${CMAKE_CURRENT_LIST_DIR}/ReproducibleArchives.cmake
    ${CMAKE_CURRENT_LIST_DIR}/WriteChecksums.cmake)
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/Msi.cmake)
endif()
include(CPack)
