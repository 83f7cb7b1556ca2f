#!/usr/bin/env python3
"""Checks the window's catalogues against its English table.

    check-catalogues.py ENGLISH.cpp [--pot TEMPLATE.pot] CATALOGUE.po...

Fails (status 1) where the template is not what the English table gives
now, where a note does not say what a placeholder is, and where a translated
text has other placeholders or line breaks than its English, or a button of
the window lacks an access key of its own. A text not translated yet, or
translated from an English text that has changed since, is a warning: the
window says it in English.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake"))
import WindowCatalogues as catalogues  # noqa: E402

# Japanese and Chinese write the key as a Latin letter after the word: "更新(&U)".
KEY_AFTER_WORD = ("ja", "zh", "ko")


def Language(path, header):
    return header.get("Language") or os.path.splitext(os.path.basename(path))[0]


def AccessKeyProblems(language, key, text, taken):
    at = text.find("&")
    if key.endswith("Label"):
        return ["a label takes no access key"] if at >= 0 else []
    if not key.endswith("Button"):
        return []
    if at < 0 or at + 1 >= len(text):
        return ["no access key"]
    if text.find("&", at + 1) >= 0:
        return ["two access keys"]
    letter = text[at + 1]
    problems = []
    if not (letter.isascii() and letter.isalnum()):
        problems.append(f"the access key {letter} is not a letter or digit the keyboard gives alone")
    if language.split("_")[0] in KEY_AFTER_WORD and not (text[at - 1:at] == "(" and text[at + 2:at + 3] == ")"):
        problems.append("the access key is not a Latin letter in parentheses after the word, as (&U)")
    if letter.lower() in taken:
        problems.append(f"the access key {letter} is also {taken[letter.lower()]}'s")
    taken[letter.lower()] = key
    return problems


def CheckCatalogue(path, english, errors, warnings):
    header, entries = catalogues.ReadPo(path)
    language = Language(path, header)
    try:
        forms, _ = catalogues.PluralRule(header, path)
    except ValueError as problem:
        errors.append(str(problem))
        return
    by_key = {entry.context: entry for entry in entries}
    taken = {}
    for source in english:
        entry = by_key.pop(source.key, None)
        plural = source.forms[1] if len(source.forms) > 1 else None
        if entry is None or not entry.Translated():
            warnings.append(f"{language}: {source.key} is not translated yet: the window says it in English")
            continue
        if entry.msgid != source.forms[0] or (entry.plural or None) != plural:
            warnings.append(f"{language}: {source.key} was translated from another English text: the window says "
                            f"it in English until it is translated again")
            continue
        texts = entry.Forms()
        where = f"{path}:{entry.line}: {language}: {source.key}"
        if len(texts) != (forms if plural else 1):
            errors.append(f"{where}: {len(texts)} forms where the language has {forms if plural else 1}")
        for text in texts:
            if catalogues.Placeholders(text) != catalogues.Placeholders(source.forms[-1]):
                errors.append(f"{where}: placeholders {catalogues.Placeholders(text)} where the English has "
                              f"{catalogues.Placeholders(source.forms[-1])}: {text!r}")
            if text.count("\n") != source.forms[0].count("\n"):
                errors.append(f"{where}: {text.count(chr(10))} line breaks where the English has "
                              f"{source.forms[0].count(chr(10))}")
        errors += [f"{where}: {problem}" for problem in AccessKeyProblems(language, source.key, texts[0], taken)]
    for key in by_key:
        warnings.append(f"{language}: {key} is no text of the window's: the window never says it")


def Main(arguments):
    if len(arguments) < 2:
        sys.exit(__doc__.strip().split("\n\n")[1])
    english = catalogues.ReadEnglish(arguments[0])
    errors, warnings = [], []
    errors += [f"{arguments[0]}: {e.key}: no note says what %{p} is"
               for e in english for p in catalogues.UndescribedPlaceholders(e)]
    paths = arguments[1:]
    if paths[0] == "--pot":
        with open(paths[1], encoding="utf-8") as template:
            if template.read() != catalogues.PotText(english, "Quorvel Updater"):
                errors.append(f"{paths[1]} is not the English table's: make it again with "
                              f"cmake --build --preset native --target window-pot")
        paths = paths[2:]
    for path in paths:
        CheckCatalogue(path, english, errors, warnings)
    for warning in warnings:
        print("warning: " + warning)
    for error in errors:
        print("error: " + error, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))
