# Builds the MSI with wixl, as a script:
#   cmake -DWIXL=... -DWXS=cmake/quorvel.wxs -DVERSION=1.0.0 -DOUTPUT=.../quorvel-1.0.0-win32.msi
#         -DICON=.../quorvel-updater.ico "-DFILES=Quorvel.dll|/path/Quorvel.dll;..."
#         [-DHOMEPAGE=https://...] [-DEPOCH=... -DPYTHON=... -DSUMMARY=.../MsiSummary.py] -P BuildMsi.cmake
# FILES: every source the .wxs names, as "NAME|PATH". wixl takes its sources
# from the folder it runs in, by relative name: they are gathered in a
# staging folder beside OUTPUT first. With EPOCH, the package's bytes depend
# on those files alone: the cabinet keeps each file's time (EPOCH, in UTC),
# and MsiSummary.py sets the summary information's times and package code.
# The File table gets the version and language of each file with a version
# resource (MsiFileVersions.py), which wixl leaves out. With
# quorvel.spdx.json among FILES it is a release's package, which also
# holds the third party's notice and the bill of materials. HOMEPAGE, when
# set and not empty, is the uninstall entry's help and about link.
foreach(variable WIXL WXS FILES VERSION OUTPUT ICON)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "BuildMsi.cmake needs -D${variable}=...")
    endif()
endforeach()
set(staging ${OUTPUT}.staging)
file(REMOVE_RECURSE ${staging})
file(MAKE_DIRECTORY ${staging})
if(NOT DEFINED HOMEPAGE)
    set(HOMEPAGE "")
endif()
foreach(entry IN LISTS FILES)
    string(REPLACE "|" ";" pair "${entry}")
    list(GET pair 0 name)
    list(GET pair 1 path)
    if(NOT EXISTS ${path})
        message(FATAL_ERROR "the package's file ${name} is missing: ${path}")
    endif()
    file(COPY_FILE ${path} ${staging}/${name})
endforeach()
file(COPY ${WXS} DESTINATION ${staging})
file(COPY_FILE ${ICON} ${staging}/quorvel-updater.ico)
# One product per version: the same version's package repairs, never installs twice.
string(UUID product_code NAMESPACE 6B3E2C1A-8D4F-4E57-9A2B-3C5D7E9F1A24 NAME "Quorvel Updater ${VERSION}"
       TYPE SHA1 UPPER)
get_filename_component(wxs_name ${WXS} NAME)
set(release_documents no)
if(FILES MATCHES "(^|;)quorvel\\.spdx\\.json\\|")
    set(release_documents yes)
endif()
if(DEFINED EPOCH)
    file(GLOB staged "${staging}/*")
    execute_process(COMMAND touch -d @${EPOCH} ${staged} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "touch of the MSI's files failed: ${result}")
    endif()
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
            ${WIXL} -a x86 -D Version=${VERSION} -D ProductCode=${product_code} -D ReleaseDocuments=${release_documents}
            -D Homepage=${HOMEPAGE}
            -o ${OUTPUT} ${wxs_name}
    WORKING_DIRECTORY ${staging}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    file(REMOVE_RECURSE ${staging})
    message(FATAL_ERROR "wixl failed (${result}):\n${output}")
endif()
# The File table's versions and languages, read from the files themselves.
if(NOT PYTHON)
    find_program(PYTHON NAMES python3 REQUIRED)
endif()
find_program(MSIBUILD NAMES msibuild REQUIRED)
set(versioned "")
foreach(entry IN LISTS FILES)
    string(REPLACE "|" ";" pair "${entry}")
    list(GET pair 0 name)
    list(APPEND versioned "${name}=${staging}/${name}")
endforeach()
execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/MsiFileVersions.py ${MSIBUILD} ${OUTPUT} ${versioned}
    RESULT_VARIABLE result ERROR_VARIABLE output)
file(REMOVE_RECURSE ${staging})
if(NOT result EQUAL 0)
    message(FATAL_ERROR "MsiFileVersions.py ${OUTPUT} failed (${result}):\n${output}")
endif()
if(DEFINED EPOCH)
    execute_process(COMMAND ${PYTHON} ${SUMMARY} ${OUTPUT} ${EPOCH} RESULT_VARIABLE result ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "MsiSummary.py ${OUTPUT} failed (${result}):\n${output}")
    endif()
endif()
message(STATUS "MSI written: ${OUTPUT}")
