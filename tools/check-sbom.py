#!/usr/bin/env python3
"""Checks the bill of materials inside a release archive or package against
the archive's own files.

    tools/check-sbom.py PACKAGE [COMPONENT...]

PACKAGE is a .tar.gz, .zip, .deb or .msi; each COMPONENT must be named in
its document, linked from one of its files. The document must be an SPDX
2.3 JSON document with what SPDX asks of one (the required fields, unique
identifiers, relationships between elements it holds, SHA-1 of every file,
the package verification code), describe the project's package, and list
every regular file of the package but itself, no other, each with its SHA-256
and SHA-1; only a binary (ELF or PE) may link a component.
"""
import gzip
import hashlib
import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile


def fail(message):
    sys.exit("check-sbom: %s: %s" % (os.path.basename(sys.argv[1]), message))


def unpack(package, folder):
    if package.endswith(".tar.gz"):
        with tarfile.open(package) as archive:
            archive.extractall(folder)
    elif package.endswith(".zip"):
        with zipfile.ZipFile(package) as archive:
            archive.extractall(folder)
    elif package.endswith(".deb"):
        subprocess.run(["dpkg-deb", "-x", package, folder], check=True)
    elif package.endswith(".msi"):
        subprocess.run(["msiextract", "-C", folder, package], check=True, stdout=subprocess.DEVNULL)
    else:
        fail("not an archive or package of the release")


def digest(path, algorithm):
    with open(path, "rb") as data:
        return hashlib.new(algorithm, data.read()).hexdigest()


def check_structure(document):
    required = ("spdxVersion", "dataLicense", "SPDXID", "name", "documentNamespace", "creationInfo")
    missing = [key for key in required if key not in document]
    if missing:
        fail("the document lacks %s" % ", ".join(missing))
    if document["spdxVersion"] != "SPDX-2.3" or document["dataLicense"] != "CC0-1.0":
        fail("not an SPDX-2.3 document under CC0-1.0")
    if document["SPDXID"] != "SPDXRef-DOCUMENT" or not re.match(r"^[a-z]+://", document["documentNamespace"]):
        fail("the document's SPDXID or namespace is not as SPDX asks")
    created = document["creationInfo"].get("created", "")
    if not re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$", created) or not document["creationInfo"].get("creators"):
        fail("creationInfo lacks its time or its creators")
    ids = ["SPDXRef-DOCUMENT"]
    for package in document.get("packages", []):
        for key in ("name", "SPDXID", "downloadLocation"):
            if key not in package:
                fail("a package lacks %s: %s" % (key, package.get("name")))
        if package.get("filesAnalyzed", True) and "packageVerificationCode" not in package:
            fail("the analysed package %s has no verification code" % package["name"])
        ids.append(package["SPDXID"])
    for entry in document.get("files", []):
        if not any(c["algorithm"] == "SHA1" for c in entry.get("checksums", [])):
            fail("%s has no SHA-1, which SPDX asks of every file" % entry.get("fileName"))
        ids.append(entry["SPDXID"])
    if len(ids) != len(set(ids)) or not all(re.match(r"^SPDXRef-[A-Za-z0-9.-]+$", i) for i in ids):
        fail("the identifiers are not unique or not of SPDX's form")
    for relation in document.get("relationships", []):
        for key in ("spdxElementId", "relatedSpdxElement"):
            if relation[key] not in ids:
                fail("a relationship names %s, which the document does not hold" % relation[key])
    references = set(re.findall(r"LicenseRef-[A-Za-z0-9.-]+", json.dumps(document.get("packages", []))))
    extracted = {entry["licenseId"] for entry in document.get("hasExtractedLicensingInfos", [])}
    if references - extracted:
        fail("licenses without their text: %s" % ", ".join(sorted(references - extracted)))
    return set(ids)


def bill_of_materials(folder, fail):
    """The one SPDX document among the files below folder (.spdx.json, or gzipped): its path and its content."""
    found = [os.path.join(root, name) for root, _, names in os.walk(folder)
             for name in names if re.search(r"\.spdx\.json(\.gz)?$", name)]
    if len(found) != 1:
        fail("%d bills of materials, not one" % len(found))
    opener = gzip.open if found[0].endswith(".gz") else open
    with opener(found[0], "rt", encoding="utf-8") as source:
        return found[0], json.load(source)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    package, expected = sys.argv[1], sys.argv[2:]
    with tempfile.TemporaryDirectory() as folder:
        unpack(package, folder)
        path, document = bill_of_materials(folder, fail)
        check_structure(document)

        described = document["relationships"][0]
        if described["relationshipType"] != "DESCRIBES":
            fail("the document describes no package")
        main_package = next(p for p in document["packages"] if p["SPDXID"] == described["relatedSpdxElement"])
        own = main_package["packageVerificationCode"]["packageVerificationCodeExcludedFiles"][0]
        if not path.endswith(own[1:]):
            fail("the document is at %s, but names itself %s" % (path, own))
        root = path[:len(path) - len(own) + 1]

        shipped = {}
        for top, _, names in os.walk(root):
            for name in names:
                file = os.path.join(top, name)
                if os.path.isfile(file) and not os.path.islink(file) and file != path:
                    shipped["./" + os.path.relpath(file, root)] = file
        listed = {entry["fileName"]: entry for entry in document["files"]}
        if set(listed) != set(shipped):
            fail("files not listed: %s; listed but not shipped: %s"
                 % (sorted(set(shipped) - set(listed)), sorted(set(listed) - set(shipped))))
        sha1s = []
        for name, entry in listed.items():
            sums = {c["algorithm"]: c["checksumValue"] for c in entry["checksums"]}
            if sums.get("SHA256") != digest(shipped[name], "sha256") or sums.get("SHA1") != digest(shipped[name], "sha1"):
                fail("the checksums of %s are not those of the shipped file" % name)
            sha1s.append(sums["SHA1"])
        code = hashlib.sha1("".join(sorted(sha1s)).encode()).hexdigest()
        if main_package["packageVerificationCode"]["packageVerificationCodeValue"] != code:
            fail("the package verification code is not the files'")

        by_id = {entry["SPDXID"]: entry["fileName"] for entry in document["files"]}
        for relation in document["relationships"]:
            if relation["relationshipType"] in ("STATIC_LINK", "DYNAMIC_LINK"):
                name = by_id.get(relation["spdxElementId"])
                with open(shipped[name], "rb") as data:
                    magic = data.read(4)
                if magic != b"\x7fELF" and magic[:2] != b"MZ":
                    fail("%s, not a binary, is said to link %s" % (name, relation["relatedSpdxElement"]))
        names = {p["SPDXID"]: p["name"] for p in document["packages"]}
        linked = {names[r["relatedSpdxElement"]] for r in document["relationships"]
                  if r["relationshipType"] in ("STATIC_LINK", "DYNAMIC_LINK") and r["relatedSpdxElement"] in names}
        missing = [component for component in expected if component not in linked]
        if missing:
            fail("names no %s linked from its files (it names %s)" % (", ".join(missing), sorted(linked)))
        others = sorted(p["name"] + " " + p.get("versionInfo", "") + " (" + p.get("licenseDeclared", "") + ")"
                        for p in document["packages"] if p is not main_package)
        print("check-sbom: %s: %s %s, %d files with their SHA-256 and SHA-1%s"
              % (os.path.basename(package), main_package["name"], main_package["versionInfo"], len(listed),
                 "; " + ", ".join(others) if others else ""))


if __name__ == "__main__":
    main()
