#!/usr/bin/env python3
"""Makes the window's C++ tables from its gettext catalogues.

    CatalogueTables.py table ENGLISH.cpp LANGUAGE.po NAME OUT.cpp
    CatalogueTables.py languages OUT.h OUT.cpp CODE=NAME...
    CatalogueTables.py pot ENGLISH.cpp OUT.pot

`table`: the catalogue kNAMECatalogue, one entry per English id, in order;
an entry the catalogue lacks, leaves empty, marks fuzzy or translates from
another English text is left null, and the window says it in English. The
plural rule becomes a C++ function, once it is known to hold nothing but n,
numbers and operators. `languages`: the enum WindowLanguage (English, then
NAME for each CODE) and the list of the catalogues in its order. `pot`: the
template that translators start from, with each entry's note.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import WindowCatalogues as catalogues  # noqa: E402


def WriteIfChanged(path, text):
    # An unchanged output keeps its time, so nothing after it is built again.
    if os.path.exists(path):
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def WindowsText(text):
    """A C++ literal of the text, its lines broken as Windows breaks them."""
    return catalogues.EncodeC(text.replace("\n", "\r\n"))


def TranslatedForms(source, entry, forms):
    """The entry's texts, or None when the window is to say it in English."""
    if entry is None or not entry.Translated():
        return None
    if entry.msgid != source.forms[0] or (entry.plural or None) != (source.forms[1] if len(source.forms) > 1 else None):
        return None
    texts = entry.Forms()
    return texts if len(texts) == (forms if len(source.forms) > 1 else 1) else None


def Table(english_path, po_path, name, out_path):
    english = catalogues.ReadEnglish(english_path)
    header, entries = catalogues.ReadPo(po_path)
    forms, expression = catalogues.PluralRule(header, po_path)
    if not 1 <= forms <= 6:
        raise ValueError(f"{po_path}: nplurals={forms}: the window takes 1 to 6 forms")
    by_key = {entry.context: entry for entry in entries}
    rows = []
    for source in english:
        texts = TranslatedForms(source, by_key.get(source.key), forms)
        rows.append(f"    {{{source.key}, {{{', '.join(WindowsText(t) for t in texts or [])}}}}},")
    code = os.path.splitext(os.path.basename(po_path))[0]
    WriteIfChanged(out_path, f"""// Made by cmake/CatalogueTables.py from {os.path.basename(po_path)}: change the catalogue, not this.
#include "programs/quorvel-updater/words/WordTable.h"

using enum WindowText;

namespace {{

unsigned long Plural([[maybe_unused]] unsigned long long n)
{{
    return static_cast<unsigned long>({expression});
}}

constexpr WordEntry kWords[kWordCount] = {{
{chr(10).join(rows)}
}};
static_assert(OrderedTable(kWords), "the ids in their order");

}}  // namespace

extern const WordCatalogue k{name}Catalogue = {{"{code}", {forms}, Plural, kWords}};
""")


def Languages(header_path, list_path, pairs):
    names = [pair.partition("=")[2] for pair in pairs]
    WriteIfChanged(header_path, f"""// Made by cmake/CatalogueTables.py from the window's list of languages.
#pragma once

enum class WindowLanguage {{ {', '.join(['English'] + names + ['Count'])} }};
""")
    declarations = "".join(f"extern const WordCatalogue k{name}Catalogue;\n" for name in names)
    pointers = ", ".join(["&kEnglishCatalogue"] + [f"&k{name}Catalogue" for name in names])
    WriteIfChanged(list_path, f"""// Made by cmake/CatalogueTables.py from the window's list of languages.
#include "programs/quorvel-updater/words/WordTable.h"

{declarations}
const WordCatalogue* const kCatalogues[static_cast<size_t>(WindowLanguage::Count)] = {{{pointers}}};
""")


def Pot(english_path, out_path):
    english = catalogues.ReadEnglish(english_path)
    undescribed = [f"{e.key}: %{p}" for e in english for p in catalogues.UndescribedPlaceholders(e)]
    if undescribed:
        raise ValueError(f"{english_path}: no note says what these are: {', '.join(undescribed)}")
    WriteIfChanged(out_path, catalogues.PotText(english, "Quorvel Updater"))


def Main(arguments):
    command = arguments[0] if arguments else ""
    if command == "table" and len(arguments) == 5:
        Table(*arguments[1:])
    elif command == "languages" and len(arguments) >= 3:
        Languages(arguments[1], arguments[2], arguments[3:])
    elif command == "pot" and len(arguments) == 3:
        Pot(*arguments[1:])
    else:
        sys.exit(__doc__.strip().split("\n\n")[1])


if __name__ == "__main__":
    try:
        Main(sys.argv[1:])
    except ValueError as problem:
        sys.exit(f"CatalogueTables.py: {problem}")
