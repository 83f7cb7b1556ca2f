# Included by CPack's scripts (PackageStage.cmake, PackageMsi.cmake) when the
# release is signed (Signing.cmake):
#   quorvel_authenticode_sign(FILE...)   signs each PE file or MSI in place
# SHA-256, with the project's name and address, at the time of signing
# (CPACK_QUORVEL_SIGN_TIME when given): the commit's time may predate the
# certificate, and a rebuild needs no signature made again, as it takes the
# release's own. A time stamp, when a URL is given, is the authority's and
# makes the signature outlive the certificate.
#
# With CPACK_QUORVEL_SIGN_SIGNATURES, each FILE gets the signature
# NAME.p7 of that folder instead (osslsigncode attach-signature), or stays
# unsigned without one.
function(quorvel_authenticode_sign)
    if(CPACK_QUORVEL_SIGN_SIGNATURES)
        foreach(file IN LISTS ARGN)
            get_filename_component(name ${file} NAME)
            set(signature ${CPACK_QUORVEL_SIGN_SIGNATURES}/${name}.p7)
            if(NOT EXISTS ${signature})
                message(STATUS "No signature for ${name}: left unsigned")
                continue()
            endif()
            file(REMOVE ${file}.signed)
            # Attaching verifies the result too, which fails where the chain
            # is not trusted here or the signature is not this file's; the
            # bytes written are the same either way, and comparing them with
            # the release's is what tells.
            execute_process(COMMAND ${CPACK_QUORVEL_OSSLSIGNCODE} attach-signature -sigin ${signature}
                                    -in ${file} -out ${file}.signed
                OUTPUT_FILE ${signature}.log ERROR_FILE ${signature}.log)
            if(NOT EXISTS ${file}.signed)
                file(READ ${signature}.log output)
                message(FATAL_ERROR "osslsigncode could not attach ${signature} to ${file}:\n${output}")
            endif()
            file(RENAME ${file}.signed ${file})
            message(STATUS "Attached ${signature} to ${file}")
        endforeach()
        return()
    endif()
    # A pkcs11: URI separates its attributes by ";", which would split it
    # into list items.
    string(REPLACE ";" "\\;" key "${CPACK_QUORVEL_SIGN_KEY}")
    set(options -h sha256 -certs ${CPACK_QUORVEL_SIGN_CERT} -key "${key}"
        -n ${CPACK_PACKAGE_NAME} -i ${CPACK_QUORVEL_HOMEPAGE})
    if(CPACK_QUORVEL_SIGN_TIME)
        list(APPEND options -time ${CPACK_QUORVEL_SIGN_TIME})
    endif()
    if(CPACK_QUORVEL_SIGN_PKCS11_MODULE)
        list(APPEND options -pkcs11module ${CPACK_QUORVEL_SIGN_PKCS11_MODULE})
    endif()
    if(CPACK_QUORVEL_SIGN_PASSWORD_FILE)
        list(APPEND options -readpass ${CPACK_QUORVEL_SIGN_PASSWORD_FILE})
    endif()
    if(CPACK_QUORVEL_SIGN_TIMESTAMP_URL)
        list(APPEND options -ts ${CPACK_QUORVEL_SIGN_TIMESTAMP_URL})
    endif()
    foreach(file IN LISTS ARGN)
        file(REMOVE ${file}.signed)
        execute_process(COMMAND ${CPACK_QUORVEL_OSSLSIGNCODE} sign ${options} -in ${file} -out ${file}.signed
            RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT status EQUAL 0)
            file(REMOVE ${file}.signed)
            message(FATAL_ERROR "osslsigncode could not sign ${file}:\n${output}")
        endif()
        file(RENAME ${file}.signed ${file})
        message(STATUS "Signed ${file}")
    endforeach()
endfunction()
