"""The window's words between their English source and gettext catalogues.

The English table (programs/quorvel-updater/words/English.cpp) is the source:
each entry is {Id, "text"} or, for a text that agrees with a number,
{Id, "singular", "plural"}. The comment lines right above an entry are its
note for translators; a comment block followed by a blank line is the note of
every entry after it, up to the next such block. The catalogues key each
entry by its id (msgctxt), so that two texts that read alike in English stay
two entries.
"""
import re

ENTRY_TOKENS = re.compile(r'(?P<comment>//[^\n]*)|(?P<string>"(?:[^"\\\n]|\\.)*")|(?P<blank>\n[ \t]*\n)'
                          r'|(?P<ident>[A-Za-z_]\w*)|(?P<punct>[{},])|(?P<space>[ \t\r]+|\n)')
C_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}
PLACEHOLDER = re.compile(r"%(%|[1-9])")


class Entry:
    def __init__(self, key, forms, note):
        self.key = key
        self.forms = forms
        self.note = note


def DecodeC(literal):
    text, at = [], 1
    while at < len(literal) - 1:
        c = literal[at]
        if c != "\\":
            text.append(c)
            at += 1
        elif literal[at + 1] == "u":
            text.append(chr(int(literal[at + 2:at + 6], 16)))
            at += 6
        else:
            text.append(C_ESCAPES[literal[at + 1]])
            at += 2
    return "".join(text)


def EncodeC(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\r", "\\r").replace("\n", "\\n") + '"'


def ReadEnglish(path):
    """The entries of the English table, in the order of the ids."""
    with open(path, encoding="utf-8") as source:
        whole = source.read()
    start = whole.index("{", whole.index("kEnglishWords[kWordCount] ="))
    end = whole.index("\n};", start)
    body = whole[start + 1:end]
    entries, section, pending = [], [], []
    depth, key, strings, forms = 0, None, [], []
    for token in ENTRY_TOKENS.finditer(body):
        kind, value = token.lastgroup, token.group()
        if kind == "space":
            continue
        if depth == 0:
            if kind == "comment":
                pending.append(value[2:].strip())
            elif kind == "blank":
                if pending:
                    section, pending = pending, []
            elif value == "{":
                depth, key, strings, forms = 1, None, [], []
            continue
        if kind == "ident" and key is None:
            key = value
        elif kind == "string":
            strings.append(DecodeC(value))
        elif value in ",}" and strings:
            forms.append("".join(strings))
            strings = []
        if value == "}":
            # Windows breaks a line with "\r\n"; the catalogues, as gettext's
            # tools ask, with "\n" (CatalogueTables.py writes it back).
            entries.append(Entry(key, [form.replace("\r\n", "\n") for form in forms], section + pending))
            depth, pending = 0, []
    return entries


def Placeholders(text):
    return sorted(set(m.group(1) for m in PLACEHOLDER.finditer(text) if m.group(1) != "%"))


def UndescribedPlaceholders(entry):
    note = " ".join(entry.note)
    return [p for p in Placeholders(entry.forms[-1]) if "%" + p not in note]


# Catalogue files

def EncodePo(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\r", "\\r").replace("\n", "\\n").replace(
        "\t", "\\t") + '"'


def DecodePo(literal):
    return DecodeC(literal)


def PoLines(keyword, text):
    """`keyword "text"`, a string per line of the text, as gettext's tools
    write it with --no-wrap: they leave the file as they find it."""
    pieces = [piece for piece in re.split(r"(?<=\n)", text) if piece]
    if len(pieces) <= 1:
        return [keyword + " " + EncodePo(text)]
    return [keyword + ' ""'] + [EncodePo(piece) for piece in pieces]


class PoEntry:
    def __init__(self):
        self.context = None
        self.msgid = None
        self.plural = None
        self.msgstr = {}
        self.flags = set()
        self.notes = []
        self.line = 0

    def Translated(self):
        forms = [self.msgstr.get(i, "") for i in range(max(self.msgstr) + 1)] if self.msgstr else [""]
        return "fuzzy" not in self.flags and all(forms)

    def Forms(self):
        return [self.msgstr[i] for i in sorted(self.msgstr)]


def ReadPo(path):
    """The header's fields and the entries by context, as gettext reads them."""
    entries, entry, field = [], PoEntry(), None

    def Finish():
        nonlocal entry
        if entry.msgid is not None:
            entries.append(entry)
        entry = PoEntry()

    with open(path, encoding="utf-8") as source:
        for number, raw in enumerate(source, 1):
            line = raw.strip()
            if not line or line.startswith("#~"):
                continue
            if line.startswith("#"):
                if entry.msgid is not None:
                    Finish()
                if line.startswith("#,"):
                    entry.flags.update(flag.strip() for flag in line[2:].split(","))
                elif line.startswith("#."):
                    entry.notes.append(line[2:].strip())
                continue
            match = re.match(r'(msgctxt|msgid_plural|msgid|msgstr(?:\[(\d+)\])?)\s+(".*")$', line)
            if match:
                keyword = match.group(1)
                if keyword in ("msgctxt", "msgid") and (entry.msgstr or (keyword == "msgctxt" and entry.msgid)):
                    Finish()
                entry.line = entry.line or number
                field = (keyword, int(match.group(2) or 0))
                text = DecodePo(match.group(3))
                if keyword == "msgctxt":
                    entry.context = text
                elif keyword == "msgid":
                    entry.msgid = text
                elif keyword == "msgid_plural":
                    entry.plural = text
                else:
                    entry.msgstr[field[1]] = text
            elif line.startswith('"') and field:
                text = DecodePo(line)
                keyword, index = field
                if keyword == "msgctxt":
                    entry.context += text
                elif keyword == "msgid":
                    entry.msgid += text
                elif keyword == "msgid_plural":
                    entry.plural += text
                else:
                    entry.msgstr[index] += text
            else:
                raise ValueError(f"{path}:{number}: not a catalogue line: {line}")
    Finish()
    header = {}
    if entries and entries[0].msgid == "" and entries[0].context is None:
        for field_line in entries.pop(0).msgstr.get(0, "").splitlines():
            name, _, value = field_line.partition(":")
            header[name.strip()] = value.strip()
    return header, entries


def PotText(entries, project):
    lines = [
        "# The window's words for translators, taken from its English table.",
        "# Each entry's context is the id the window knows it by.",
        'msgid ""',
        'msgstr ""',
        f'"Project-Id-Version: {project}\\n"',
        '"Language: \\n"',
        '"MIME-Version: 1.0\\n"',
        '"Content-Type: text/plain; charset=UTF-8\\n"',
        '"Content-Transfer-Encoding: 8bit\\n"',
        '"Plural-Forms: nplurals=INTEGER; plural=EXPRESSION;\\n"',
    ]
    for entry in entries:
        lines.append("")
        lines += ["#. " + note for note in entry.note]
        lines.append(f'msgctxt "{entry.key}"')
        lines += PoLines("msgid", entry.forms[0])
        if len(entry.forms) > 1:
            lines += PoLines("msgid_plural", entry.forms[1])
            lines += ['msgstr[0] ""', 'msgstr[1] ""']
        else:
            lines.append('msgstr ""')
    return "\n".join(lines) + "\n"


# A plural rule

PLURAL_TOKENS = re.compile(r"\s*(?:(n)|(\d+)|(==|!=|<=|>=|&&|\|\||[-+*/%<>!?:()]))")


def PluralRule(header, path):
    """(nplurals, the expression) of the Plural-Forms header, once it is
    known to hold only n, numbers, C's operators and parentheses."""
    field = header.get("Plural-Forms", "")
    match = re.fullmatch(r"\s*nplurals\s*=\s*(\d+)\s*;\s*plural\s*=\s*(.+?)\s*;?\s*", field)
    if not match:
        raise ValueError(f"{path}: no Plural-Forms: nplurals=N; plural=EXPRESSION; in the header")
    expression, at = match.group(2), 0
    while at < len(expression):
        token = PLURAL_TOKENS.match(expression, at)
        if not token or token.end() == at:
            raise ValueError(f"{path}: the plural expression holds more than n, numbers and operators: {expression}")
        at = token.end()
    if expression.count("(") != expression.count(")"):
        raise ValueError(f"{path}: unbalanced parentheses in the plural expression: {expression}")
    return int(match.group(1)), expression

