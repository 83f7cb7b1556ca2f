# Ships a Windows program or DLL stripped, as Quorvel.dll is: its debug
# information goes to FILE.debug beside it in the build tree, which the file
# names in .gnu_debuglink (with the file's CRC) for debuggers to find. The
# debug file is not installed. The target's RUNTIME_OUTPUT_DIRECTORY must be
# set. FILE, the target's file name, is TARGET.exe unless given.
function(quorvel_split_debug_info target)
    get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
    set(program ${target}.exe)
    if(ARGC GREATER 1)
        set(program ${ARGV1})
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${program} ${program}.debug
        COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${program}.debug ${program}
        WORKING_DIRECTORY ${folder}
        BYPRODUCTS ${folder}/${program}.debug
        COMMENT "Splitting the debug information off ${program}"
        VERBATIM)
endfunction()
