# Signing a release, when the keys are given; without them nothing is signed.
#
# Authenticode (the windows build): osslsigncode signs Quorvel.dll and both
# programs (SHA-256) before they go into the zip and the MSI, then the MSI
# itself (SignFiles.cmake). The key is a PEM file, or a key on a hardware
# token reached through its PKCS#11 module, named by a pkcs11: URI.
#
# OpenPGP (either build): SHA256SUMS-SYSTEM gets a detached, armoured
# signature, SHA256SUMS-SYSTEM.asc, by gpg with the key given.
set(QUORVEL_SIGN_CERT "" CACHE FILEPATH
    "Authenticode: the code-signing certificate, PEM, followed by its intermediate CA certificates")
set(QUORVEL_SIGN_KEY "" CACHE STRING
    "Authenticode: the private key, a PEM file, or a pkcs11: URI of a key on the token of QUORVEL_SIGN_PKCS11_MODULE")
set(QUORVEL_SIGN_PKCS11_MODULE "" CACHE FILEPATH
    "Authenticode: the PKCS#11 module of the token that holds QUORVEL_SIGN_KEY")
set(QUORVEL_SIGN_PASSWORD_FILE "" CACHE FILEPATH
    "Authenticode: a file whose first line is the PEM key's passphrase or the token's PIN (none: the key needs none)")
set(QUORVEL_SIGN_TIMESTAMP_URL "" CACHE STRING
    "Authenticode: an RFC 3161 time-stamp authority's URL (none: the signatures carry no time stamp)")
set(QUORVEL_CHECKSUMS_GPG_KEY "" CACHE STRING
    "OpenPGP: the key (ID, fingerprint or address) that signs SHA256SUMS")

# VARIABLE: the program NAME, which the Debian package NAME brings, or an error.
function(quorvel_signing_tool variable name purpose)
    find_program(${variable} ${name})
    if(NOT ${variable})
        message(FATAL_ERROR "${name} (Debian package ${name}) ${purpose}; install it (tools/install-deps.sh)")
    endif()
endfunction()

if(QUORVEL_SIGN_CERT OR QUORVEL_SIGN_KEY)
    if(NOT WIN32)
        message(FATAL_ERROR "QUORVEL_SIGN_CERT and QUORVEL_SIGN_KEY sign the Windows files: set them in the windows build")
    endif()
    if(NOT QUORVEL_SIGN_CERT OR NOT QUORVEL_SIGN_KEY)
        message(FATAL_ERROR "Authenticode signing needs both QUORVEL_SIGN_CERT and QUORVEL_SIGN_KEY")
    endif()
    if(NOT EXISTS ${QUORVEL_SIGN_CERT})
        message(FATAL_ERROR "QUORVEL_SIGN_CERT: no file ${QUORVEL_SIGN_CERT}")
    endif()
    if(QUORVEL_SIGN_PKCS11_MODULE)
        if(NOT QUORVEL_SIGN_KEY MATCHES "^pkcs11:")
            message(FATAL_ERROR "with QUORVEL_SIGN_PKCS11_MODULE, QUORVEL_SIGN_KEY is a pkcs11: URI, not '${QUORVEL_SIGN_KEY}'")
        endif()
        if(NOT EXISTS ${QUORVEL_SIGN_PKCS11_MODULE})
            message(FATAL_ERROR "QUORVEL_SIGN_PKCS11_MODULE: no file ${QUORVEL_SIGN_PKCS11_MODULE}")
        endif()
    elseif(NOT EXISTS ${QUORVEL_SIGN_KEY})
        message(FATAL_ERROR "QUORVEL_SIGN_KEY: no file ${QUORVEL_SIGN_KEY} (a key on a token needs QUORVEL_SIGN_PKCS11_MODULE)")
    endif()
    quorvel_signing_tool(QUORVEL_OSSLSIGNCODE osslsigncode "signs the release")
    set(CPACK_QUORVEL_OSSLSIGNCODE ${QUORVEL_OSSLSIGNCODE})
    set(CPACK_QUORVEL_SIGN_CERT ${QUORVEL_SIGN_CERT})
    set(CPACK_QUORVEL_SIGN_KEY ${QUORVEL_SIGN_KEY})
    set(CPACK_QUORVEL_SIGN_PKCS11_MODULE ${QUORVEL_SIGN_PKCS11_MODULE})
    set(CPACK_QUORVEL_SIGN_PASSWORD_FILE ${QUORVEL_SIGN_PASSWORD_FILE})
    set(CPACK_QUORVEL_SIGN_TIMESTAMP_URL ${QUORVEL_SIGN_TIMESTAMP_URL})
    set(CPACK_QUORVEL_SIGN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/SignFiles.cmake)
    message(STATUS "Authenticode: the release is signed with ${QUORVEL_SIGN_CERT}")
endif()

if(QUORVEL_CHECKSUMS_GPG_KEY)
    quorvel_signing_tool(QUORVEL_GPG gpg "signs SHA256SUMS")
    set(CPACK_QUORVEL_GPG ${QUORVEL_GPG})
    set(CPACK_QUORVEL_CHECKSUMS_GPG_KEY ${QUORVEL_CHECKSUMS_GPG_KEY})
    message(STATUS "OpenPGP: SHA256SUMS is signed by ${QUORVEL_CHECKSUMS_GPG_KEY}")
endif()

# A signed build is a release: one with pid.codes' shared test ID reaches
# whatever device under test carries it, not the vendor's mouse.
if((QUORVEL_SIGN_CERT OR QUORVEL_CHECKSUMS_GPG_KEY) AND QUORVEL_UPDATE_MODE_HARDWARE_ID STREQUAL "1209:0001")
    message(WARNING "This signed release is built for the hardware ID 1209:0001, pid.codes' shared test ID, "
        "which any device under test may carry: set QUORVEL_UPDATE_MODE_HARDWARE_ID to the mouse's own ID in update mode.")
endif()
