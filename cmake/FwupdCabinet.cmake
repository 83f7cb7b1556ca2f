# Makes the cabinet archive of one firmware image as fwupd and LVFS take it:
# quorvel-VERSION.cab, holding the image as firmware.s19 and its
# firmware.metainfo.xml (the GUID of the update-mode instance ID, the version
# from the image's QVFW header, its SHA-256). Run with cmake -P:
#   IMAGE, TEMPLATE, OUTPUT_DIR, FWUPDTOOL, GUID, VID, PID (upper-case hex),
#   HOMEPAGE, RELEASE_DATE; GPG_KEY, optional: the release's OpenPGP key
# It writes OUTPUT_DIR/cabinet.txt with the cabinet's file name. With GPG_KEY
# the image is signed too (firmware.s19.asc, a detached signature), which
# fwupd's daemon checks against the keys in /etc/pki/fwupd; LVFS signs the
# archives it delivers with its own key.
foreach(name IMAGE TEMPLATE OUTPUT_DIR FWUPDTOOL GUID VID PID HOMEPAGE RELEASE_DATE)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "FwupdCabinet.cmake: ${name} is not set")
    endif()
endforeach()

# The header record: S0, the byte count, two address bytes, the text, the checksum.
file(STRINGS ${IMAGE} header LIMIT_COUNT 1 REGEX "^S0")
string(STRIP "${header}" header)
string(LENGTH "${header}" length)
math(EXPR text_digits "${length} - 8 - 2")
if(text_digits LESS 2)
    message(FATAL_ERROR "${IMAGE}: no header record")
endif()
string(SUBSTRING "${header}" 8 ${text_digits} hex)
set(text "")
string(REGEX MATCHALL ".." pairs "${hex}")
foreach(pair IN LISTS pairs)
    math(EXPR code "0x${pair}")
    string(ASCII ${code} char)
    string(APPEND text "${char}")
endforeach()
if(NOT text MATCHES "^QVFW ([0-9]+(\\.[0-9]+)?)$")
    message(FATAL_ERROR "${IMAGE}: the header \"${text}\" is not \"QVFW <version>\"")
endif()
set(QUORVEL_FIRMWARE_VERSION ${CMAKE_MATCH_1})

file(SHA256 ${IMAGE} QUORVEL_FIRMWARE_SHA256)
set(QUORVEL_FWUPD_GUID ${GUID})
set(QUORVEL_FWUPD_INSTANCE_ID "USB\\VID_${VID}&PID_${PID}")
set(QUORVEL_UPDATE_MODE_HARDWARE_ID ${VID}:${PID})
set(QUORVEL_HOMEPAGE ${HOMEPAGE})
set(QUORVEL_RELEASE_DATE ${RELEASE_DATE})
set(work ${OUTPUT_DIR}/cabinet-${QUORVEL_FIRMWARE_VERSION})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
configure_file(${TEMPLATE} ${work}/firmware.metainfo.xml @ONLY)
file(COPY_FILE ${IMAGE} ${work}/firmware.s19)

set(files firmware.s19 firmware.metainfo.xml)
if(GPG_KEY)
    find_program(GPG gpg REQUIRED)
    execute_process(COMMAND ${GPG} --batch --yes --local-user ${GPG_KEY} --armor --detach-sign
                            --output firmware.s19.asc firmware.s19
                    WORKING_DIRECTORY ${work} RESULT_VARIABLE status ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gpg could not sign the image with ${GPG_KEY} (${status}): ${out}")
    endif()
    list(APPEND files firmware.s19.asc)
endif()

set(cabinet quorvel-${QUORVEL_FIRMWARE_VERSION}.cab)
file(REMOVE ${OUTPUT_DIR}/${cabinet})
execute_process(COMMAND ${FWUPDTOOL} build-cabinet ${OUTPUT_DIR}/${cabinet} ${files}
                WORKING_DIRECTORY ${work} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT EXISTS ${OUTPUT_DIR}/${cabinet})
    message(FATAL_ERROR "fwupdtool build-cabinet failed (${status}): ${out}")
endif()
file(WRITE ${OUTPUT_DIR}/cabinet.txt ${cabinet})
