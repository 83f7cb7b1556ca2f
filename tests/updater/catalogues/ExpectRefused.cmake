# The catalogue check on CATALOGUE, which holds one fault of each kind: it
# must fail, naming each.
execute_process(COMMAND ${PYTHON} ${CHECK} ${ENGLISH} ${CATALOGUE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT status EQUAL 1)
    message(FATAL_ERROR "the check ended with ${status}, not 1")
endif()
foreach(expected
        "de: ChunkFailed: placeholders ['2'] where the English has ['1']"
        "de: Usage: 0 line breaks where the English has 2"
        "de: UpdateButton: the access key W is also RetryButton's"
        "de: CopyButton: no access key"
        "de: Bytes: 1 forms where the language has 2"
        "warning: de: AckEmpty was translated from another English text")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the check does not say: ${expected}")
    endif()
endforeach()
