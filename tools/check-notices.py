#!/usr/bin/env python3
"""Checks that a release archive or package carries the notice of every
third party whose code its binaries hold, and that every notice of
fast_float names every copyright holder that Debian's own copyright file
names.

    tools/check-notices.py [--debian-doc DIR] PACKAGE

PACKAGE is a .tar.gz, .zip, .deb or .msi. Each component that its bill of
materials says one of its files links statically (STATIC_LINK) must have
its notice in one of the package's notice files (copyright, NAME.copyright,
NAME.notice; with .txt in the MSI), as NOTICES below says what that notice
is; a component that NOTICES does not name fails. Every notice that speaks
of fast_float is compared with Debian's copyright file of libfast-float-dev,
holder by holder: a Debian copyright file (the stanza of fast_float/*) and
Debian's file shipped whole (fast_float.copyright, the stanza of Files: *).
DIR (default /usr/share/doc) holds Debian's copyright files, DIR/PACKAGE/copyright.
"""
import argparse
import importlib.util
import os
import re
import sys
import tempfile
import urllib.parse

package_name = "?"


def fail(message):
    sys.exit("check-notices: %s: %s" % (package_name, message))


class Exempt:
    """No notice is asked for, under LICENSE alone; the reason is beside its entry."""

    def __init__(self, license):
        self.license = license


# The notice of each statically linked component, by its name in the bill of
# materials:
#   HOLDERS        Debian's holders of fast_float, compared stanza by stanza
#   DEBIAN         Debian's copyright file of the component's package (its
#                  purl), shipped whole
#   (LINE, ...)    lines its notice holds, as the sources of the copy have them
#   Exempt(...)    none is asked for
HOLDERS, DEBIAN = "holders", "debian"
NOTICES = {
    "fast_float": HOLDERS,
    "mingw-w64-runtime": DEBIAN,
    # GCC's libstdc++-v3/src/c++17/fast_float/fast_float.h and ryu/*.c.
    "fast_float in libstdc++": ("MIT License", "Copyright (c) 2021 The fast_float authors",
                                "The above copyright notice and this permission notice"),
    "Ryu in libstdc++": ("Copyright 2018 Ulf Adams", "under the terms of the Apache License",
                         "the Boost Software License, Version 1.0."),
    # The GCC Runtime Library Exception, section 1: a work of Target Code that
    # Eligible Compilation Processes made with the runtime may be conveyed
    # "under terms of your choice".
    "gcc-runtime": Exempt("GPL-3.0-or-later WITH GCC-exception-3.1"),
}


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


def statically_linked(document):
    """The components that the package's bill of materials says its files link statically."""
    packages = {package["SPDXID"]: package for package in document.get("packages", [])}
    linked = {relation["relatedSpdxElement"] for relation in document.get("relationships", [])
              if relation["relationshipType"] == "STATIC_LINK"}
    return sorted((packages[spdx_id] for spdx_id in linked), key=lambda package: package["name"].lower())


def debian_package(component):
    """The Debian package that a component's purl names (pkg:deb/debian/NAME@VERSION)."""
    for reference in component.get("externalRefs", []):
        match = re.match(r"^pkg:deb/debian/([^@?#]+)", reference.get("referenceLocator", ""))
        if reference.get("referenceType") == "purl" and match:
            return urllib.parse.unquote(match.group(1))
    fail("%s names no Debian package" % component["name"])


def fast_float_notices(folder, notices, expected):
    """The notices of fast_float, each checked against Debian's holders."""
    checked = []
    for path in notices:
        name = os.path.basename(path)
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
    return checked


def main():
    global package_name
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--debian-doc", default="/usr/share/doc")
    parser.add_argument("package")
    args = parser.parse_args()
    package_name = os.path.basename(args.package)
    expected = holders(read(os.path.join(args.debian_doc, "libfast-float-dev", "copyright")), "*")
    if not expected:
        fail("Debian's copyright file of fast_float names no holder")
    here = os.path.dirname(os.path.abspath(__file__))
    spec = importlib.util.spec_from_file_location("check_sbom", os.path.join(here, "check-sbom.py"))
    check_sbom = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(check_sbom)
    with tempfile.TemporaryDirectory() as folder:
        check_sbom.unpack(args.package, folder)
        notices = sorted(os.path.join(top, name) for top, _, names in os.walk(folder) for name in names
                         if name == "copyright" or re.search(r"\.(copyright|notice)(\.txt)?$", name))
        texts = {path: read(path) for path in notices}
        checked = fast_float_notices(folder, notices, expected)
        told, exempt, missing = [], [], []
        for component in statically_linked(check_sbom.bill_of_materials(folder, fail)[1]):
            name = component["name"]
            if name not in NOTICES:
                fail("the bill of materials links %s statically, whose notice this check does not know" % name)
            rule = NOTICES[name]
            if isinstance(rule, Exempt):
                if component.get("licenseDeclared") != rule.license:
                    fail("%s is under %s, not %s, which asks for no notice"
                         % (name, component.get("licenseDeclared"), rule.license))
                exempt.append(name)
                continue
            if rule == HOLDERS:
                carriers = checked
            elif rule == DEBIAN:
                debian = read(os.path.join(args.debian_doc, debian_package(component), "copyright"))
                carriers = [path for path, text in texts.items() if text == debian]
            else:
                carriers = [path for path, text in texts.items() if all(line in text for line in rule)]
            (told if carriers else missing).append(name)
        if missing:
            fail("no notice of %s, which the bill of materials says its binaries link statically"
                 % " nor of ".join(missing))
    if not checked:
        fail("no notice of fast_float")
    print("check-notices: %s: the notices of %s%s; %s name Debian's %d holders of fast_float"
          % (package_name, ", ".join(told) or "no component linked statically",
             " (%s asks for none)" % ", ".join(exempt) if exempt else "", ", ".join(checked), len(expected)))


if __name__ == "__main__":
    main()
