# Builds the MSI with wixl, as a script:
#   cmake -DWIXL=... -DWXS=cmake/quorvel.wxs -DVERSION=1.0.0 -DOUTPUT=.../quorvel-1.0.0-win32.msi
#         -DICON=.../quorvel-updater.ico "-DFILES=Quorvel.dll|/path/Quorvel.dll;..." -P BuildMsi.cmake
# FILES: every source the .wxs names, as "NAME|PATH". wixl takes its sources
# from the folder it runs in, by relative name: they are gathered in a
# staging folder beside OUTPUT first.
foreach(variable WIXL WXS FILES VERSION OUTPUT ICON)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "BuildMsi.cmake needs -D${variable}=...")
    endif()
endforeach()
set(staging ${OUTPUT}.staging)
file(REMOVE_RECURSE ${staging})
file(MAKE_DIRECTORY ${staging})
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
execute_process(
    COMMAND ${WIXL} -a x86 -D Version=${VERSION} -D ProductCode=${product_code} -o ${OUTPUT} ${wxs_name}
    WORKING_DIRECTORY ${staging}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
file(REMOVE_RECURSE ${staging})
if(NOT result EQUAL 0)
    message(FATAL_ERROR "wixl failed (${result}):\n${output}")
endif()
message(STATUS "MSI written: ${OUTPUT}")
