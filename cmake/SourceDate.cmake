# The one time every shipped file carries:
#   quorvel_source_date_epoch(SOURCE_DIR GIT FALLBACK_EPOCH FALLBACK_FROM)
# sets QUORVEL_SOURCE_DATE_EPOCH and epoch_from (what it came from), in this
# order: SOURCE_DATE_EPOCH from the environment; the commit's time that
# `git archive` wrote into cmake/CommitTime.txt (export-subst in
# .gitattributes: a tarball of the commit, built without git, gets the
# release's time); the commit's time from GIT (a checkout); FALLBACK_EPOCH.
# The archive's file comes before git, which in an unpacked tarball would
# answer for whatever repository encloses it.
function(quorvel_source_date_epoch source_dir git fallback_epoch fallback_from)
    set(commit_time "")
    file(STRINGS ${source_dir}/cmake/CommitTime.txt archived LIMIT_COUNT 1)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(epoch $ENV{SOURCE_DATE_EPOCH})
        set(from "SOURCE_DATE_EPOCH")
    elseif(archived MATCHES "^[0-9]+$")
        set(epoch ${archived})
        set(from "the commit's time in cmake/CommitTime.txt (git archive)")
    else()
        if(git)
            execute_process(COMMAND ${git} log -1 --format=%ct
                WORKING_DIRECTORY ${source_dir}
                OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status ERROR_QUIET)
            if(NOT status EQUAL 0)
                set(commit_time "")
            endif()
        endif()
        if(commit_time MATCHES "^[0-9]+$")
            set(epoch ${commit_time})
            set(from "the commit's time")
        else()
            set(epoch ${fallback_epoch})
            set(from "${fallback_from}")
        endif()
    endif()
    if(NOT epoch MATCHES "^[0-9]+$")
        message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, not '${epoch}'")
    endif()
    set(QUORVEL_SOURCE_DATE_EPOCH ${epoch} PARENT_SCOPE)
    set(epoch_from "${from}" PARENT_SCOPE)
endfunction()
