# Included by CPack's scripts (PackageStage.cmake, PackageMsi.cmake) when the
# release is signed (Signing.cmake):
#   quorvel_authenticode_sign(FILE...)   signs each PE file or MSI in place
# SHA-256, with the project's name and address. The signing time is the
# release's (SOURCE_DATE_EPOCH), so that the same files signed with the same
# key give the same bytes; a time stamp, when a URL is given, is the
# authority's and makes the signature outlive the certificate.
function(quorvel_authenticode_sign)
    # A pkcs11: URI separates its attributes by ";", which would split it
    # into list items.
    string(REPLACE ";" "\\;" key "${CPACK_QUORVEL_SIGN_KEY}")
    set(options -h sha256 -certs ${CPACK_QUORVEL_SIGN_CERT} -key "${key}"
        -n ${CPACK_PACKAGE_NAME} -i ${CPACK_QUORVEL_HOMEPAGE} -time ${CPACK_QUORVEL_SOURCE_DATE_EPOCH})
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
