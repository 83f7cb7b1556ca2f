# The window's words from their gettext catalogues (cmake/CatalogueTables.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QUORVEL_CATALOGUE_TABLES ${CMAKE_CURRENT_LIST_DIR}/CatalogueTables.py)
set(QUORVEL_CATALOGUE_SCRIPTS ${QUORVEL_CATALOGUE_TABLES} ${CMAKE_CURRENT_LIST_DIR}/WindowCatalogues.py)
set(QUORVEL_WINDOW_ENGLISH ${CMAKE_SOURCE_DIR}/programs/quorvel-updater/words/English.cpp)

# The C++ table kNAMECatalogue made from the catalogue PO, in OUT.
function(quorvel_catalogue_table po name out)
    add_custom_command(OUTPUT ${out}
        COMMAND ${Python3_EXECUTABLE} ${QUORVEL_CATALOGUE_TABLES} table ${QUORVEL_WINDOW_ENGLISH} ${po} ${name} ${out}
        DEPENDS ${po} ${QUORVEL_WINDOW_ENGLISH} ${QUORVEL_CATALOGUE_SCRIPTS}
        COMMENT "Making the window's ${name} words from ${po}"
        VERBATIM)
endfunction()
