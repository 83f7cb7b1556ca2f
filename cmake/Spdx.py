#!/usr/bin/env python3
"""The bill of materials of one archive or package, an SPDX 2.3 JSON document.

    Spdx.py --components COMPONENTS.json --package NAME --version VERSION
            --license EXPRESSION --supplier TEXT --homepage URL --epoch SECONDS
            --output FILE [--gzip] (--folder ROOT | --file NAME=PATH ...)

It describes the package NAME and lists every regular file of ROOT (or each
NAME=PATH given, as the package installs it) with its SHA-256 and SHA-1,
except OUTPUT itself; with --gzip, OUTPUT is compressed as gzip -9n does
(no name, no time). COMPONENTS names what the project's binaries carry
from elsewhere and what they need at run time, each with the file names
(shell patterns) that carry or need it; a component is in the document when
one of its files is, linked to those files (STATIC_LINK, DYNAMIC_LINK). Only
a binary (ELF or PE) links: a file of another kind by the same name, as the
tool's bash completion, does not.
Everything in the document follows from its inputs: the same files give the
same bytes.
"""
import argparse
import fnmatch
import gzip
import hashlib
import json
import os
import re
import sys
import time


def digest(path, algorithm):
    value = hashlib.new(algorithm)
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            value.update(block)
    return value.hexdigest()


def is_binary(path):
    """An ELF or PE file: the kinds that link."""
    with open(path, "rb") as data:
        magic = data.read(4)
    return magic == b"\x7fELF" or magic[:2] == b"MZ"


def spdx_id(kind, text):
    return "SPDXRef-%s-%s" % (kind, re.sub(r"[^A-Za-z0-9.]+", "-", text).strip("-"))


def self_name(args):
    """The document's own name in the package, which it does not list."""
    if args.folder:
        return "./" + os.path.relpath(args.output, args.folder)
    return "./" + os.path.basename(args.output)


def listed_files(args, output):
    if args.folder:
        files = []
        for root, _, names in os.walk(args.folder):
            for name in names:
                path = os.path.join(root, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                if os.path.abspath(path) == os.path.abspath(output):
                    continue
                files.append(("./" + os.path.relpath(path, args.folder), path))
        return sorted(files)
    return sorted(("./" + name, path) for name, path in (entry.split("=", 1) for entry in args.file))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("components", "package", "version", "license", "supplier", "homepage", "output"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("--folder")
    parser.add_argument("--file", action="append", default=[])
    parser.add_argument("--gzip", action="store_true")
    args = parser.parse_args()
    if bool(args.folder) == bool(args.file):
        sys.exit("Spdx.py: either --folder or --file")
    with open(args.components, encoding="utf-8") as source:
        components = json.load(source)

    files = listed_files(args, args.output)
    package_id = spdx_id("Package", args.package)
    entries, relationships, sha1s = [], [], []
    for name, path in files:
        sha1, sha256 = digest(path, "sha1"), digest(path, "sha256")
        sha1s.append(sha1)
        file_id = spdx_id("File", name)
        entries.append({
            "fileName": name,
            "SPDXID": file_id,
            "checksums": [{"algorithm": "SHA1", "checksumValue": sha1},
                          {"algorithm": "SHA256", "checksumValue": sha256}],
            "licenseConcluded": "NOASSERTION",
            "copyrightText": "NOASSERTION",
        })
        relationships.append({"spdxElementId": package_id, "relationshipType": "CONTAINS",
                              "relatedSpdxElement": file_id})

    packages = [{
        "name": args.package,
        "SPDXID": package_id,
        "versionInfo": args.version,
        "supplier": args.supplier,
        "downloadLocation": args.homepage,
        "homepage": args.homepage,
        "filesAnalyzed": True,
        "packageVerificationCode": {
            "packageVerificationCodeValue": hashlib.sha1("".join(sorted(sha1s)).encode()).hexdigest(),
            "packageVerificationCodeExcludedFiles": [self_name(args)],
        },
        "licenseConcluded": args.license,
        "licenseDeclared": args.license,
        "copyrightText": "NOASSERTION",
        "primaryPackagePurpose": "LIBRARY" if args.package.startswith("lib") else "APPLICATION",
    }]
    licenses = {}
    paths = dict(files)
    for component in components["components"]:
        users = [entry["SPDXID"] for entry in entries
                 if any(fnmatch.fnmatch(os.path.basename(entry["fileName"]), pattern)
                        for pattern in component["files"]) and is_binary(paths[entry["fileName"]])]
        if not users:
            continue
        component_id = spdx_id("Package", component["name"])
        packages.append({
            "name": component["name"],
            "SPDXID": component_id,
            "versionInfo": component["version"],
            "supplier": "NOASSERTION",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "licenseConcluded": component["license"],
            "licenseDeclared": component["license"],
            "copyrightText": "NOASSERTION",
            "comment": component["comment"],
            "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                              "referenceLocator": component["purl"]}],
        })
        for user in users:
            relationships.append({"spdxElementId": user, "relationshipType": component["relationship"],
                                  "relatedSpdxElement": component_id})
        for reference, text in component.get("licenseTexts", {}).items():
            licenses[reference] = text

    everything = hashlib.sha256("".join(entry["checksums"][1]["checksumValue"] for entry in entries).encode())
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": "%s-%s" % (args.package, args.version),
        "documentNamespace": "%sspdx/%s-%s-%s" % (args.homepage if args.homepage.endswith("/") else args.homepage + "/",
                                                  args.package, args.version, everything.hexdigest()[:32]),
        "creationInfo": {
            "created": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(args.epoch)),
            "creators": ["Organization: " + args.supplier.split(": ", 1)[-1], "Tool: Spdx.py"],
        },
        "documentDescribes": [package_id],
        "packages": packages,
        "files": entries,
        "relationships": [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                           "relatedSpdxElement": package_id}] + relationships,
    }
    if licenses:
        document["hasExtractedLicensingInfos"] = [
            {"licenseId": reference, "name": reference[len("LicenseRef-"):], "extractedText": text}
            for reference, text in sorted(licenses.items())]
    text = (json.dumps(document, indent=1, sort_keys=False, ensure_ascii=False) + "\n").encode()
    with open(args.output, "wb") as out:
        if args.gzip:
            with gzip.GzipFile(fileobj=out, mode="wb", compresslevel=9, filename="", mtime=0) as packed:
                packed.write(text)
        else:
            out.write(text)


if __name__ == "__main__":
    main()
