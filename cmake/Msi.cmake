# The MSI beside the zip: `cpack --preset windows` also writes
# quorvel-VERSION-win32.msi into build/windows/packages, made by wixl from
# the files of the staged install tree, and lists it in SHA256SUMS. Included
# by Packaging.cmake in the windows build.
find_program(QUORVEL_WIXL wixl)
if(NOT QUORVEL_WIXL)
    message(WARNING "wixl (Debian package wixl) builds the MSI; install it (tools/install-deps.sh)")
    return()
endif()

set(QUORVEL_MSI_WXS ${CMAKE_SOURCE_DIR}/cmake/quorvel.wxs)
set(QUORVEL_MSI_ICON ${CMAKE_SOURCE_DIR}/programs/quorvel-updater/quorvel-updater.ico)
# What the package holds, "NAME|PATH below the install tree", NAME as the
# .wxs's File Source; the release's own documents, which the test packages
# of tests/wine leave out, last: the third party's notice and the bill of
# materials (PackageMsi.cmake writes it, of the files as the MSI installs
# them, "NAME=INSTALLED NAME").
set(QUORVEL_MSI_TREE_FILES
    "Quorvel.dll|bin/Quorvel.dll"
    "QuorvelUpdate.dll|bin/QuorvelUpdate.dll"
    "quorvel-updater.exe|bin/quorvel-updater.exe"
    "quorvel-update.exe|bin/quorvel-update.exe"
    "LICENSE|${CMAKE_INSTALL_DATADIR}/doc/quorvel/LICENSE"
    "mingw-w64-runtime.copyright|${CMAKE_INSTALL_DATADIR}/doc/quorvel/third-party/mingw-w64-runtime.copyright"
    "libstdcxx-fast_float.notice|${CMAKE_INSTALL_DATADIR}/doc/quorvel/third-party/libstdcxx-fast_float.notice"
    "libstdcxx-ryu.notice|${CMAKE_INSTALL_DATADIR}/doc/quorvel/third-party/libstdcxx-ryu.notice"
    "fast_float.copyright|${CMAKE_INSTALL_DATADIR}/doc/quorvel/third-party/fast_float.copyright")
set(QUORVEL_MSI_INSTALLED_NAMES
    "LICENSE=LICENSE.txt" "mingw-w64-runtime.copyright=mingw-w64-runtime.copyright.txt"
    "libstdcxx-fast_float.notice=libstdcxx-fast_float.notice.txt" "libstdcxx-ryu.notice=libstdcxx-ryu.notice.txt"
    "fast_float.copyright=fast_float.copyright.txt")
set(CPACK_QUORVEL_MSI_INSTALLED_NAMES "${QUORVEL_MSI_INSTALLED_NAMES}")

set(CPACK_QUORVEL_WIXL ${QUORVEL_WIXL})
set(CPACK_QUORVEL_MSI_WXS ${QUORVEL_MSI_WXS})
set(CPACK_QUORVEL_MSI_ICON ${QUORVEL_MSI_ICON})
set(CPACK_QUORVEL_MSI_TREE_FILES "${QUORVEL_MSI_TREE_FILES}")
set(CPACK_QUORVEL_MSI_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/BuildMsi.cmake)
# Its name; it lies in whatever package directory cpack is given (-B).
set(CPACK_QUORVEL_MSI_NAME quorvel-${PROJECT_VERSION}-win32.msi)
set(CPACK_QUORVEL_MSI_SUMMARY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/MsiSummary.py)
# After the zip is made again, before the checksums.
list(INSERT CPACK_POST_BUILD_SCRIPTS 1 ${CMAKE_CURRENT_LIST_DIR}/PackageMsi.cmake)
