# Who makes the release and where the project lives: the Debian packages'
# Maintainer and Homepage, the manual page's REPORTING BUGS, the address in
# the Authenticode signatures and the bill of materials.
include_guard(GLOBAL)
set(QUORVEL_HOMEPAGE "https://quorvel.invalid/" CACHE STRING
    "The project's address, where bugs are reported")
set(QUORVEL_MAINTAINER "Quorvel developers <quorvel-maintainers@lists.quorvel.invalid>" CACHE STRING
    "Who maintains the Debian packages, \"Name <address>\"")
if(NOT QUORVEL_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
    message(FATAL_ERROR "QUORVEL_MAINTAINER must be \"Name <address>\", not '${QUORVEL_MAINTAINER}'")
endif()
