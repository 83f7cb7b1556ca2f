# The same commit gives the same bytes, whatever folder it is built in and
# whenever:
# - QUORVEL_SOURCE_DATE_EPOCH, the one time every shipped file carries (PE
#   time stamps, archive entries, the bill of materials): SOURCE_DATE_EPOCH
#   from the environment, else the commit's time (from the file git archive
#   fills, or from git), else the release date of CHANGELOG.md
#   (SourceDate.cmake);
# - no build path in any object: the source and build folders are mapped to
#   "." and "build" in file names, __FILE__ and debug information, so that the
#   debug files, their CRC in .gnu_debuglink and the ELF build IDs agree too.
include(${CMAKE_CURRENT_LIST_DIR}/Changelog.cmake)
quorvel_release_date(${CMAKE_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION})

include(${CMAKE_CURRENT_LIST_DIR}/SourceDate.cmake)
find_package(Git QUIET)
quorvel_source_date_epoch(${CMAKE_SOURCE_DIR} "${GIT_EXECUTABLE}" ${QUORVEL_RELEASE_EPOCH}
    "the release date ${QUORVEL_RELEASE_DATE} of CHANGELOG.md")
message(STATUS "Time stamps of the shipped files: ${QUORVEL_SOURCE_DATE_EPOCH}, from ${epoch_from}")

# The build folder lies inside the source folder in the presets; the later
# map wins for the longer prefix.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
# The install rewrites a program's RUNPATH in place, within the string table
# the link made: a build-tree RUNPATH of absolute folders would leave that
# table as long as the build path. Relative to $ORIGIN, it is the same
# everywhere (padded to the installed RUNPATH's length).
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

if(WIN32)
    # The linker writes SOURCE_DATE_EPOCH as the PE header's and the export
    # directory's time stamp, instead of the time of the link; so does objcopy,
    # which otherwise stamps a PE file it rewrites (stripping it, splitting its
    # debug information off) with the time of day. Every use of CMAKE_OBJCOPY
    # gets it through a wrapper.
    foreach(language C CXX)
        set(CMAKE_${language}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUORVEL_SOURCE_DATE_EPOCH})
    endforeach()
    set(objcopy ${CMAKE_OBJCOPY})
    set(epoch ${QUORVEL_SOURCE_DATE_EPOCH})
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/objcopy-at-source-date
        CONTENT "#!/bin/sh\nSOURCE_DATE_EPOCH=@epoch@ exec '@objcopy@' \"$@\"\n" @ONLY)
    file(CHMOD ${CMAKE_BINARY_DIR}/generated/objcopy-at-source-date
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_OBJCOPY ${CMAKE_BINARY_DIR}/generated/objcopy-at-source-date)
endif()
