# The catalogue check on CATALOGUE: it must end with STATUS and say each of
# the lines of SAYS (a file, one expected part a line).
execute_process(COMMAND ${PYTHON} ${CHECK} ${ENGLISH} ${CATALOGUE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT status EQUAL STATUS)
    message(FATAL_ERROR "the check ended with ${status}, not ${STATUS}")
endif()
file(STRINGS ${SAYS} expected_lines ENCODING UTF-8)
foreach(expected IN LISTS expected_lines)
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the check does not say: ${expected}")
    endif()
endforeach()
