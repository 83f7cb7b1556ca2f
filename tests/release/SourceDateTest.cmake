# Where the shipped files' time comes from (cmake/SourceDate.cmake), in a
# table of source trees:
#   cmake -DSOURCE_DIR=... -DGIT=... -DWORK=... -P SourceDateTest.cmake
# the variable first, the time git archive wrote before git, git in a
# checkout, the release date last; and a real `git archive` of HEAD carries
# HEAD's time (.gitattributes' export-subst).
include(${SOURCE_DIR}/cmake/SourceDate.cmake)
set(failures 0)
function(expect what tree git environment wanted wanted_from)
    unset(ENV{SOURCE_DATE_EPOCH})
    if(environment)
        set(ENV{SOURCE_DATE_EPOCH} ${environment})
    endif()
    quorvel_source_date_epoch(${tree} "${git}" 1766620800 "the release date")
    if(QUORVEL_SOURCE_DATE_EPOCH STREQUAL wanted AND epoch_from MATCHES "${wanted_from}")
        message(STATUS "ok: ${what}: ${QUORVEL_SOURCE_DATE_EPOCH}, from ${epoch_from}")
    else()
        message(STATUS "FAIL: ${what}: ${QUORVEL_SOURCE_DATE_EPOCH} from ${epoch_from}, expected ${wanted} from ${wanted_from}")
        math(EXPR failures "${failures} + 1")
        set(failures ${failures} PARENT_SCOPE)
    endif()
endfunction()
function(tree name content)
    file(MAKE_DIRECTORY ${WORK}/${name}/cmake)
    file(WRITE ${WORK}/${name}/cmake/CommitTime.txt "${content}\n")
endfunction()
file(REMOVE_RECURSE ${WORK})
tree(archived 1700000000)
tree(unexpanded "$Format:%ct$")

expect("the variable before the archive's time" ${WORK}/archived "${GIT}" 1600000000 1600000000 "^SOURCE_DATE_EPOCH$")
# Inside the build folder, git would answer for the project's checkout.
expect("the archive's time before git's" ${WORK}/archived "${GIT}" "" 1700000000 "git archive")
expect("a tree without git or archive time: the release date" ${WORK}/unexpanded "" "" 1766620800 "release date")

if(GIT AND EXISTS ${SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT} log -1 --format=%ct WORKING_DIRECTORY ${SOURCE_DIR}
        OUTPUT_VARIABLE head_time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    expect("a checkout: git's commit time" ${SOURCE_DIR} "${GIT}" "" ${head_time} "^the commit's time$")
    # What a tarball of HEAD holds, unpacked where no git answers for it.
    file(MAKE_DIRECTORY ${WORK}/git-archive)
    execute_process(COMMAND ${GIT} archive --output=${WORK}/git-archive.tar HEAD cmake/CommitTime.txt
        WORKING_DIRECTORY ${SOURCE_DIR} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK}/git-archive.tar
        WORKING_DIRECTORY ${WORK}/git-archive COMMAND_ERROR_IS_FATAL ANY)
    expect("git archive of HEAD, built without git" ${WORK}/git-archive "" "" ${head_time} "git archive")
else()
    message(STATUS "skipped: the source tree is no git checkout, the archive cases need one")
endif()
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} case(s) failed")
endif()
