#!/usr/bin/env python3
"""Checks that a release archive or package names every copyright holder of
fast_float that Debian's own copyright file names.

    tools/check-notices.py PACKAGE [DEBIAN-COPYRIGHT]

PACKAGE is a .tar.gz, .zip, .deb or .msi. Every notice in it that speaks of
fast_float is compared with DEBIAN-COPYRIGHT (libfast-float-dev's, by
default), holder by holder: a Debian copyright file (the stanza of
fast_float/*) and Debian's file shipped whole (fast_float.copyright, the
stanza of Files: *). There must be at least one such notice.
"""
import importlib.util
import os
import sys
import tempfile

DEBIAN_NOTICE = "/usr/share/doc/libfast-float-dev/copyright"


def fail(message):
    sys.exit("check-notices: %s: %s" % (os.path.basename(sys.argv[1]), message))


def stanzas(text):
    """The paragraphs of a machine-readable copyright file, as dicts of field to its lines."""
    found, fields, name = [], {}, None
    for line in text.splitlines() + [""]:
        if not line.strip():
            if fields:
                found.append(fields)
            fields, name = {}, None
        elif line[0] in " \t" and name:
            fields[name].append(line.strip())
        elif ":" in line:
            name, value = line.split(":", 1)
            fields[name] = [value.strip()] if value.strip() else []
    return found


def holders(text, files):
    """The Copyright lines of the stanza whose Files field is FILES, or None."""
    for stanza in stanzas(text):
        if stanza.get("Files") == [files]:
            return stanza.get("Copyright", [])
    return None


def read(path):
    with open(path, "rb") as source:
        data = source.read()
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as error:
        fail("%s is not UTF-8: %s" % (path, error))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    package = sys.argv[1]
    expected = holders(read(sys.argv[2] if len(sys.argv) == 3 else DEBIAN_NOTICE), "*")
    if not expected:
        fail("Debian's copyright file of fast_float names no holder")
    here = os.path.dirname(os.path.abspath(__file__))
    spec = importlib.util.spec_from_file_location("check_sbom", os.path.join(here, "check-sbom.py"))
    check_sbom = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(check_sbom)
    checked = []
    with tempfile.TemporaryDirectory() as folder:
        check_sbom.unpack(package, folder)
        for top, _, names in os.walk(folder):
            for name in sorted(names):
                path = os.path.join(top, name)
                if name == "copyright":
                    found = holders(read(path), "fast_float/*")
                elif name.startswith("fast_float.copyright"):
                    found = holders(read(path), "*")
                else:
                    continue
                shown = os.path.relpath(path, folder)
                if found is None:
                    fail("%s has no stanza of fast_float" % shown)
                missing = [holder for holder in expected if holder not in found]
                extra = [holder for holder in found if holder not in expected]
                if missing or extra:
                    fail("%s lacks %d of Debian's %d holders of fast_float (%s)%s"
                         % (shown, len(missing), len(expected), "; ".join(missing),
                            "; and names others: " + "; ".join(extra) if extra else ""))
                checked.append(shown)
    if not checked:
        fail("no notice of fast_float")
    print("check-notices: %s: %s name Debian's %d holders of fast_float"
          % (os.path.basename(package), ", ".join(checked), len(expected)))


if __name__ == "__main__":
    main()
