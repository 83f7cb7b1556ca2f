# The firmware image embedded in the library: the file QUORVEL_IMAGE names,
# or the sample image that the generator in programs/gen-image writes. The
# generator is built with the host's compiler, so that the cross build makes
# the very same bytes as the native one.
set(QUORVEL_IMAGE "" CACHE FILEPATH "Firmware image (S-record file) to embed; empty: the generated sample")

if(QUORVEL_IMAGE)
    get_filename_component(QUORVEL_IMAGE_FILE "${QUORVEL_IMAGE}" ABSOLUTE)
    if(NOT EXISTS "${QUORVEL_IMAGE_FILE}")
        message(FATAL_ERROR "QUORVEL_IMAGE: no file ${QUORVEL_IMAGE_FILE}")
    endif()
else()
    find_program(QUORVEL_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
    set(generator_sources
        ${CMAKE_SOURCE_DIR}/programs/gen-image/GenerateImage.cpp
        ${CMAKE_SOURCE_DIR}/programs/gen-image/ImageGenerator.cpp
        ${CMAKE_SOURCE_DIR}/srecord/SRecord.cpp)
    set(generator ${CMAKE_BINARY_DIR}/host/qv-gen-image)
    set(QUORVEL_IMAGE_FILE ${CMAKE_BINARY_DIR}/generated/sample-firmware.s19)
    add_custom_command(OUTPUT ${generator}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
        COMMAND ${QUORVEL_HOST_CXX} -std=c++20 -O2 -I${CMAKE_SOURCE_DIR} -o ${generator} ${generator_sources}
        DEPENDS ${generator_sources}
            ${CMAKE_SOURCE_DIR}/programs/gen-image/ImageGenerator.h
            ${CMAKE_SOURCE_DIR}/srecord/SRecord.h
        COMMENT "Building the image generator for the host")
    add_custom_command(OUTPUT ${QUORVEL_IMAGE_FILE}
        COMMAND ${generator} ${QUORVEL_IMAGE_FILE}
        DEPENDS ${generator}
        COMMENT "Generating the sample firmware image")
endif()
add_custom_target(quorvel_image DEPENDS ${QUORVEL_IMAGE_FILE})
