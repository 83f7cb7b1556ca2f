# The bill of materials of every archive and package (Spdx.py, run by CPack's
# scripts on each staged tree): what the binaries carry from elsewhere and
# what they need at run time, with the versions of the Debian packages this
# build took them from. Included by Packaging.cmake. Sets QUORVEL_FAST_FLOAT_*
# for the Debian copyright file too.

# The version of an installed Debian package, "" when there is none (the
# first architecture's, when several are installed).
function(quorvel_debian_version package out)
    execute_process(COMMAND dpkg-query -W -f=\${Version}\n ${package}
        OUTPUT_VARIABLE version RESULT_VARIABLE status ERROR_QUIET)
    string(REGEX REPLACE "\n.*" "" version "${version}")
    if(NOT status EQUAL 0)
        set(version "")
    endif()
    set(${out} "${version}" PARENT_SCOPE)
endfunction()

# The Debian version without its epoch and revision: the upstream one.
function(quorvel_upstream_version debian out)
    string(REGEX REPLACE "^[0-9]+:" "" version "${debian}")
    string(REGEX REPLACE "-[^-]*$" "" version "${version}")
    set(${out} "${version}" PARENT_SCOPE)
endfunction()

# A text as a JSON string, quotes included.
function(quorvel_json_string out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# One component appended to the JSON array `components`:
# NAME DEBIAN-PACKAGE LICENSE RELATIONSHIP PATTERNS COMMENT [LICENSE-REFERENCE LICENSE-TEXT]
function(quorvel_sbom_component name package license relationship patterns comment)
    quorvel_debian_version(${package} debian)
    if(NOT debian)
        message(FATAL_ERROR "the bill of materials names ${name} from the Debian package ${package}, which is not installed")
    endif()
    quorvel_upstream_version(${debian} upstream)
    # A purl's name and version are percent-encoded: ":" of an epoch, "+".
    string(REPLACE ":" "%3A" purl_version "${debian}")
    string(REPLACE "+" "%2B" purl_version "${purl_version}")
    string(REPLACE "+" "%2B" purl_package "${package}")
    set(component "{}")
    foreach(member name:name version:upstream license:license relationship:relationship comment:comment)
        string(REPLACE ":" ";" member "${member}")
        list(GET member 0 key)
        list(GET member 1 variable)
        quorvel_json_string(value "${${variable}}")
        string(JSON component SET "${component}" ${key} "${value}")
    endforeach()
    quorvel_json_string(value "pkg:deb/debian/${purl_package}@${purl_version}")
    string(JSON component SET "${component}" purl "${value}")
    set(files "[]")
    foreach(pattern IN LISTS patterns)
        string(JSON count LENGTH "${files}")
        quorvel_json_string(value "${pattern}")
        string(JSON files SET "${files}" ${count} "${value}")
    endforeach()
    string(JSON component SET "${component}" files "${files}")
    if(ARGC GREATER 7)
        quorvel_json_string(value "${ARGV7}")
        string(JSON component SET "${component}" licenseTexts "{}")
        string(JSON component SET "${component}" licenseTexts ${ARGV6} "${value}")
    endif()
    string(JSON count LENGTH "${components}" components)
    string(JSON components SET "${components}" components ${count} "${component}")
    set(components "${components}" PARENT_SCOPE)
endfunction()

set(components "{\"components\": []}")
quorvel_sbom_component(fast_float libfast-float-dev "Apache-2.0 OR MIT" STATIC_LINK "libquorvel.so.*;Quorvel.dll"
    "header-only; compiled into the library, which converts the mouse's version text with it")
quorvel_debian_version(libfast-float-dev fast_float_debian)
set(QUORVEL_FAST_FLOAT_VERSION ${fast_float_debian})
if(WIN32)
    quorvel_sbom_component(mingw-w64-runtime mingw-w64-i686-dev LicenseRef-MinGW-w64-runtime STATIC_LINK "*.exe;Quorvel.dll;QuorvelUpdate.dll"
        "MinGW-w64's C runtime, linked statically: its start-up code in every binary; libmingwex (in Quorvel.dll its DLL entry alone, in the others also gdtoa's strtod and the printf family) and winpthreads in QuorvelUpdate.dll and the programs"
        LicenseRef-MinGW-w64-runtime "The terms of the MinGW-w64 runtime's parts: ZPL-2.1, public domain, and the permissive notices of single files; in full in share/doc/quorvel/third-party/mingw-w64-runtime.copyright (mingw-w64-runtime.copyright.txt of the MSI).")
    quorvel_sbom_component(gcc-runtime gcc-mingw-w64-i686-posix "GPL-3.0-or-later WITH GCC-exception-3.1" STATIC_LINK "*.exe;Quorvel.dll;QuorvelUpdate.dll"
        "GCC's runtime, linked statically: libgcc (crtbegin, crtend, the stack probe, 64-bit division) in every binary; libgcc_eh, libstdc++ and libssp in QuorvelUpdate.dll and the programs. Its runtime library exception asks for no notice: a binary that GCC made with it may be conveyed under terms of one's choice")
    # std::from_chars and std::to_chars of a double, which the programs and
    # QuorvelUpdate.dll call, are libstdc++'s own copies of fast_float (apart
    # from the one Quorvel.dll compiles in) and of Ryu.
    quorvel_sbom_component("fast_float in libstdc++" gcc-mingw-w64-i686-posix MIT STATIC_LINK "*.exe;QuorvelUpdate.dll"
        "the copy of fast_float inside GCC's libstdc++ (std::from_chars for floating point), linked statically into QuorvelUpdate.dll and the programs; the version is GCC's, whose sources hold the copy; its notice in share/doc/quorvel/third-party/libstdcxx-fast_float.notice (libstdcxx-fast_float.notice.txt of the MSI)")
    quorvel_sbom_component("Ryu in libstdc++" gcc-mingw-w64-i686-posix "Apache-2.0 OR BSL-1.0" STATIC_LINK "*.exe;QuorvelUpdate.dll"
        "the copy of Ryu inside GCC's libstdc++ (std::to_chars for floating point), linked statically into QuorvelUpdate.dll and the programs; the version is GCC's, whose sources hold the copy; its notice in share/doc/quorvel/third-party/libstdcxx-ryu.notice (libstdcxx-ryu.notice.txt of the MSI)")
else()
    quorvel_sbom_component(libusb-1.0 libusb-1.0-0 LGPL-2.1-or-later DYNAMIC_LINK "libquorvel.so.*;quorvel-update"
        "needed at run time, libusb-1.0.so.0; the version is the one the release was built against")
    # The C++ runtime, shared: the library, the tool and the update library
    # are C++. Of GCC's and glibc's code the binaries themselves hold only the
    # start files (crti.o, crtn.o, Scrt1.o, crtbeginS.o, crtendS.o) and what
    # the C++ headers expand to, no member of libgcc.a or libc_nonshared.a
    # (the link maps). GCC's runtime library exception asks for no notice,
    # nor does the linking exception in glibc's start files.
    foreach(runtime "libstdc++|libstdc++6|libstdc++.so.6" "libgcc_s|libgcc-s1|libgcc_s.so.1")
        string(REPLACE "|" ";" runtime "${runtime}")
        list(GET runtime 0 name)
        list(GET runtime 1 package)
        list(GET runtime 2 soname)
        quorvel_sbom_component(${name} ${package} "GPL-3.0-or-later WITH GCC-exception-3.1" DYNAMIC_LINK
            "libquorvel.so.*;libquorvel-update.so.*;quorvel-update" "GCC's runtime, needed at run time, ${soname}; the version is the one the release was built against")
    endforeach()
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/spdx-components.json CONTENT "${components}\n")

# The third party's notice, as each archive carries it: the Debian copyright
# file's holders of fast_float. Read as UTF-8: otherwise file(STRINGS) takes
# a byte above 0x7f for the end of a string, and the rest of that line, no
# longer indented, for the end of the list.
file(STRINGS ${QUORVEL_FAST_FLOAT_NOTICE} notice ENCODING UTF-8)
set(holders "")
set(in_holders OFF)
foreach(line IN LISTS notice)
    if(line MATCHES "^Copyright: *(.*)$" AND NOT holders)
        set(in_holders ON)
        set(holders "${CMAKE_MATCH_1}")
    elseif(in_holders AND line MATCHES "^ +(.+)$")
        string(APPEND holders "\n ${CMAKE_MATCH_1}")
    elseif(in_holders)
        break()
    endif()
endforeach()
set(QUORVEL_FAST_FLOAT_COPYRIGHT "${holders}")

set(CPACK_QUORVEL_SBOM_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/Spdx.py)
set(CPACK_QUORVEL_SBOM_COMPONENTS ${CMAKE_BINARY_DIR}/generated/spdx-components.json)
set(CPACK_QUORVEL_SBOM_SUPPLIER "Organization: ${CPACK_PACKAGE_VENDOR}")
set(CPACK_QUORVEL_SBOM_LICENSE MIT)
