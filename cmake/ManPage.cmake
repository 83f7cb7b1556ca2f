# Script mode: makes the manual page of quorvel-update from its source,
# contrib/man/quorvel-update.1.in, with the faults that the built tool itself
# names, and compresses it as Debian keeps manual pages (gzip -9n: no name,
# no time, the same bytes every build).
#   cmake -DTOOL=... -DSOURCE=... -DOUTPUT=....1.gz -DVERSION=... -DHARDWARE_ID=...
#         -DDATE=YYYY-MM-DD -DHOMEPAGE=... -P ManPage.cmake
# DATE is the release's (CHANGELOG.md), HOMEPAGE where bugs are reported.
execute_process(COMMAND ${TOOL} --sim-fault list
    OUTPUT_VARIABLE faults RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} --sim-fault list failed: ${status}")
endif()
set(QUORVEL_SIM_FAULTS ".RS\n")
string(REPLACE "\n" ";" lines "${faults}")
# "  name    text", a long text continued on lines of its own under it.
foreach(line IN LISTS lines)
    if(line MATCHES "^  ([a-z0-9-]+) +(.+)$")
        string(REPLACE "-" "\\-" name "${CMAKE_MATCH_1}")
        string(REPLACE "\\" "\\e" text "${CMAKE_MATCH_2}")
        string(APPEND QUORVEL_SIM_FAULTS ".TP 16\n.B ${name}\n${text}\n")
    elseif(line MATCHES "^   +(.+)$")
        string(REPLACE "\\" "\\e" text "${CMAKE_MATCH_1}")
        string(APPEND QUORVEL_SIM_FAULTS "${text}\n")
    endif()
endforeach()
string(APPEND QUORVEL_SIM_FAULTS ".RE")
set(PROJECT_VERSION ${VERSION})
set(QUORVEL_HARDWARE_ID ${HARDWARE_ID})
set(QUORVEL_RELEASE_DATE ${DATE})
set(QUORVEL_HOMEPAGE ${HOMEPAGE})
get_filename_component(page ${OUTPUT} NAME_WLE)
get_filename_component(folder ${OUTPUT} DIRECTORY)
configure_file(${SOURCE} ${folder}/${page} @ONLY)
execute_process(COMMAND gzip -9nc ${folder}/${page} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip of ${folder}/${page} failed: ${status}")
endif()
