# Quorvel.lib: the import library for hosts built for the MSVC ABI (cl,
# clang-cl, clang --target=i686-pc-windows-msvc), made from the DLL's own
# .def file. On i386 such a host references a cdecl function as _Name, and
# llvm-dlltool gives every .def name that leading underscore in the library's
# symbols while the DLL is still imported by the plain name.
option(QUORVEL_MSVC_IMPORT_LIBRARY "Make and install Quorvel.lib for MSVC-ABI hosts (needs llvm-dlltool)" ON)
if(NOT QUORVEL_MSVC_IMPORT_LIBRARY)
    return()
endif()

find_program(QUORVEL_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14)
if(NOT QUORVEL_LLVM_DLLTOOL)
    message(FATAL_ERROR "llvm-dlltool (Debian package llvm) makes Quorvel.lib; "
        "install it (tools/install-deps.sh) or configure with -DQUORVEL_MSVC_IMPORT_LIBRARY=OFF")
endif()

set(quorvel_def ${CMAKE_SOURCE_DIR}/platform/windows/Quorvel.def)
set(QUORVEL_MSVC_IMPORT_LIBRARY_FILE ${CMAKE_BINARY_DIR}/Quorvel.lib)
add_custom_command(OUTPUT ${QUORVEL_MSVC_IMPORT_LIBRARY_FILE}
    COMMAND ${QUORVEL_LLVM_DLLTOOL} -m i386 -d ${quorvel_def} -l ${QUORVEL_MSVC_IMPORT_LIBRARY_FILE}
    DEPENDS ${quorvel_def}
    COMMENT "Making the MSVC import library Quorvel.lib"
    VERBATIM)
add_custom_target(quorvel_msvc_import_library ALL DEPENDS ${QUORVEL_MSVC_IMPORT_LIBRARY_FILE})
install(FILES ${QUORVEL_MSVC_IMPORT_LIBRARY_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR})
