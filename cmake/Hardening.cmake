# Hardening of everything a build makes: what Debian's dpkg-buildflags gives a
# package on this release with hardening=+all, and the stack clash and
# control-flow protection that later releases add, so that the library and the
# tool that people run (often with sudo, on a USB device) carry it in the
# build tree, the archive and the package alike. The sanitizer and fuzz
# presets turn it off: their instrumentation does the checking there, and
# _FORTIFY_SOURCE's wrappers would hide calls from it.
option(QUORVEL_HARDENING "Build with the stack protector, _FORTIFY_SOURCE, immediate binding and the other hardening flags" ON)
if(NOT QUORVEL_HARDENING)
    return()
endif()

if(WIN32)
    # The loader may place each image anywhere and maps no data executable.
    # binutils sets both by default since 2.36; spelling them out keeps them
    # whatever the toolchain's default (tools/check-dll.sh and check-exe.sh
    # read them back).
    add_link_options(LINKER:--dynamicbase LINKER:--nxcompat)
    # Everything gets the stack protector and _FORTIFY_SOURCE. The programs
    # link MinGW's libssp, which seeds its guard in a constructor through
    # CryptGenRandom: they import ADVAPI32 anyway and may run start-up code.
    # The DLL imports system DLLs and runs only its own load frame, so it
    # has a guard of its own, seeded there from Kernel32 alone, and its own
    # ends of a failed check (platform/windows/StackGuard.cpp), and no
    # libssp on its link line. In the DLL, _FORTIFY_SOURCE settles every
    # checked copy when it compiles, leaving no check for run time; one it
    # could not settle would call libssp's __memcpy_chk or the like (which
    # import nothing new) and fail the link until they are linked.
    set(not_the_dll "$<NOT:$<STREQUAL:$<TARGET_PROPERTY:NAME>,Quorvel>>")
    add_compile_options(-fstack-protector-strong)
    add_compile_definitions("$<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>")
    # libssp comes in statically with the rest of the programs' runtime.
    add_link_options("$<${not_the_dll}:-fstack-protector-strong>")
    return()
endif()

add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection
    -Wformat -Werror=format-security -Wdate-time)
# _FORTIFY_SOURCE needs the optimiser; a Debug build would only be warned.
add_compile_definitions("$<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>")
add_link_options(LINKER:-z,relro LINKER:-z,now)
