# cmake -DFILE=LIBRARY -P RunpathOrigin.cmake: the library's RUNPATH becomes
# its own folder alone, as in the install tree (the build tree's would end in
# an empty entry, which the loader reads as the current folder).
file(RPATH_SET FILE ${FILE} NEW_RPATH "$ORIGIN")
