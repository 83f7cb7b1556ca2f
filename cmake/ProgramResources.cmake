# A Windows program's resources: its manifest and version information, and
# its icon when it has one, from programs/core/Program.manifest.in and
# Program.rc.in. A window takes the common controls and per-monitor DPI parts
# of the manifest; in a console program they are left as comments.
#   quorvel_program_resources(TARGET NAME NAME ASSEMBLY NAME DESCRIPTION TEXT
#                             [VERSION X.Y.Z] [ICON FILE] [WINDOW])
enable_language(RC)

function(quorvel_program_resources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "WINDOW" "NAME;ASSEMBLY;DESCRIPTION;VERSION;ICON" "")
    set(QUORVEL_PROGRAM_NAME ${arg_NAME})
    set(QUORVEL_PROGRAM_ASSEMBLY ${arg_ASSEMBLY})
    set(QUORVEL_PROGRAM_DESCRIPTION ${arg_DESCRIPTION})
    set(QUORVEL_PROGRAM_VERSION ${PROJECT_VERSION})
    if(arg_VERSION)
        set(QUORVEL_PROGRAM_VERSION ${arg_VERSION})
    endif()
    string(REPLACE "." "," QUORVEL_PROGRAM_VERSION_COMMAS ${QUORVEL_PROGRAM_VERSION})
    if(arg_WINDOW)
        set(QUORVEL_WINDOW_ONLY "")
        set(QUORVEL_WINDOW_ONLY_END "")
    else()
        set(QUORVEL_WINDOW_ONLY "<!-- a window's: ")
        set(QUORVEL_WINDOW_ONLY_END " -->")
    endif()
    set(QUORVEL_PROGRAM_ICON "")
    if(arg_ICON)
        set(QUORVEL_PROGRAM_ICON "1 ICON \"${arg_ICON}\"")
    endif()
    set(folder ${CMAKE_BINARY_DIR}/generated/${target})
    set(QUORVEL_PROGRAM_MANIFEST ${folder}/${arg_NAME}.manifest)
    configure_file(${CMAKE_SOURCE_DIR}/programs/core/Program.manifest.in ${QUORVEL_PROGRAM_MANIFEST} @ONLY)
    configure_file(${CMAKE_SOURCE_DIR}/programs/core/Program.rc.in ${folder}/Program.rc @ONLY)
    set_source_files_properties(${folder}/Program.rc PROPERTIES
        OBJECT_DEPENDS "${QUORVEL_PROGRAM_MANIFEST};${arg_ICON}")
    target_sources(${target} PRIVATE ${folder}/Program.rc)
endfunction()
