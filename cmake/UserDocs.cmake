# What a user of the Linux tool reads and types: the manual page
# quorvel-update(1) and the bash completion, built and installed with it.
if(WIN32 OR NOT TARGET quorvel-update)
    return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/ReleaseSettings.cmake)
set(QUORVEL_MAN_PAGE ${CMAKE_BINARY_DIR}/man/quorvel-update.1.gz)
set(man_source ${CMAKE_SOURCE_DIR}/contrib/man/quorvel-update.1.in)
add_custom_command(OUTPUT ${QUORVEL_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:quorvel-update> -DSOURCE=${man_source}
            -DOUTPUT=${QUORVEL_MAN_PAGE} -DVERSION=${PROJECT_VERSION}
            -DHARDWARE_ID=${QUORVEL_UPDATE_MODE_HARDWARE_ID} -DDATE=${QUORVEL_RELEASE_DATE}
            -DHOMEPAGE=${QUORVEL_HOMEPAGE} -P ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
    DEPENDS quorvel-update ${man_source} ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
    COMMENT "Making the manual page quorvel-update.1.gz")
add_custom_target(quorvel-update-man ALL DEPENDS ${QUORVEL_MAN_PAGE})

install(FILES ${QUORVEL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/contrib/bash-completion/quorvel-update
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

add_subdirectory(${CMAKE_SOURCE_DIR}/tests/userdocs)
