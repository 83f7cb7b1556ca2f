#!/usr/bin/env python3
"""tools/check-notices.py on small zips of its own, each with its bill of
materials made by cmake/Spdx.py: a component that the binaries link
statically needs its notice, one the check does not know fails, GCC's
runtime needs none only under its exception, and a notice of fast_float
short of one of Debian's holders fails.

    check-notices-test.py TOOLS CMAKE   (the folders of tools/ and cmake/)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

tools, cmake = (os.path.abspath(folder) for folder in sys.argv[1:3])
FAST_FLOAT = """Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: fast_float

Files: *
Copyright: 2021 The fast_float authors
 2021 Loïc Example
License: Apache-2.0 or MIT
"""
MINGW = """Files: *
Copyright: 2009 the MinGW-w64 project
License: ZPL-2.1

Files: mingw-w64-crt/gdtoa/*
Copyright: 1998 Lucent Technologies
License: Lucent
"""
RYU = """// Copyright 2018 Ulf Adams
// The contents of this file may be used under the terms of the Apache License,
// Alternatively, the contents of this file may be used under the terms of
// the Boost Software License, Version 1.0.
"""
LIBSTDCXX_FAST_FLOAT = """//    MIT License
//    Copyright (c) 2021 The fast_float authors
//    The above copyright notice and this permission notice
"""
THIRD_PARTY = "share/doc/quorvel/third-party"


def component(name, package, license):
    return {"name": name, "version": "1", "license": license, "relationship": "STATIC_LINK",
            "comment": "", "purl": "pkg:deb/debian/%s@1" % package, "files": ["*.exe"]}


COMPONENTS = [
    component("fast_float", "libfast-float-dev", "Apache-2.0 OR MIT"),
    component("mingw-w64-runtime", "mingw-w64-i686-dev", "LicenseRef-MinGW-w64-runtime"),
    component("gcc-runtime", "gcc-mingw-w64-i686-posix", "GPL-3.0-or-later WITH GCC-exception-3.1"),
    component("fast_float in libstdc++", "gcc-mingw-w64-i686-posix", "MIT"),
    component("Ryu in libstdc++", "gcc-mingw-w64-i686-posix", "Apache-2.0 OR BSL-1.0"),
]
NOTICES = {
    "fast_float.copyright": FAST_FLOAT,
    "mingw-w64-runtime.copyright": MINGW,
    "libstdcxx-fast_float.notice": LIBSTDCXX_FAST_FLOAT,
    "libstdcxx-ryu.notice": RYU,
}


def without(*names):
    return {key: text for key, text in NOTICES.items() if key not in names}


def changed(name, old, new):
    return dict(NOTICES, **{name: NOTICES[name].replace(old, new)})


def licensed(name, license):
    return [dict(entry, license=license) if entry["name"] == name else entry for entry in COMPONENTS]


# What differs from the whole package; what the check must say, None where it passes.
CASES = [
    ("the whole package", NOTICES, COMPONENTS, None),
    ("without Ryu's notice", without("libstdcxx-ryu.notice"), COMPONENTS,
     "no notice of Ryu in libstdc++, which"),
    ("without both of libstdc++'s", without("libstdcxx-ryu.notice", "libstdcxx-fast_float.notice"), COMPONENTS,
     "no notice of fast_float in libstdc++ nor of Ryu in libstdc++"),
    ("the MinGW-w64 notice other than Debian's", changed("mingw-w64-runtime.copyright", "1998", "1999"),
     COMPONENTS, "no notice of mingw-w64-runtime"),
    ("libstdc++'s fast_float notice without its holder",
     changed("libstdcxx-fast_float.notice", "The fast_float authors", ""), COMPONENTS,
     "no notice of fast_float in libstdc++"),
    ("a component the check does not know", NOTICES, COMPONENTS + [component("zlib", "libz-mingw-w64", "Zlib")],
     "links zlib statically, whose notice this check does not know"),
    ("GCC's runtime without its exception", NOTICES, licensed("gcc-runtime", "GPL-3.0-or-later"),
     "gcc-runtime is under GPL-3.0-or-later, not GPL-3.0-or-later WITH GCC-exception-3.1"),
    ("fast_float's notice short of a holder", changed("fast_float.copyright", " 2021 Loïc Example\n", ""),
     COMPONENTS, "lacks 1 of Debian's 2 holders of fast_float (2021 Loïc Example)"),
]


def package(work, notices, components):
    """A zip of a program, the notices and its bill of materials."""
    root = os.path.join(work, "quorvel-1.0.0-win32")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "bin"))
    os.makedirs(os.path.join(root, THIRD_PARTY))
    with open(os.path.join(root, "bin", "quorvel-update.exe"), "wb") as program:
        program.write(b"MZ\x90\x00")
    for name, text in notices.items():
        with open(os.path.join(root, THIRD_PARTY, name), "w", encoding="utf-8") as notice:
            notice.write(text)
    with open(os.path.join(work, "components.json"), "w", encoding="utf-8") as out:
        json.dump({"components": components}, out)
    subprocess.run([sys.executable, os.path.join(cmake, "Spdx.py"), "--components", os.path.join(work, "components.json"),
                    "--package", "quorvel", "--version", "1.0.0", "--license", "MIT", "--supplier", "Organization: Q",
                    "--homepage", "https://example.org/", "--epoch", "0", "--folder", root,
                    "--output", os.path.join(root, "share/doc/quorvel/quorvel.spdx.json")], check=True)
    archive = os.path.join(work, "quorvel-1.0.0-win32.zip")
    with zipfile.ZipFile(archive, "w") as out:
        for top, _, names in os.walk(root):
            for name in names:
                path = os.path.join(top, name)
                out.write(path, os.path.relpath(path, work))
    return archive


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        debian = os.path.join(work, "doc")
        for name, text in (("libfast-float-dev", FAST_FLOAT), ("mingw-w64-i686-dev", MINGW)):
            os.makedirs(os.path.join(debian, name))
            with open(os.path.join(debian, name, "copyright"), "w", encoding="utf-8") as out:
                out.write(text)
        for what, notices, components, said in CASES:
            archive = package(work, notices, components)
            run = subprocess.run([sys.executable, os.path.join(tools, "check-notices.py"), "--debian-doc", debian, archive],
                                 capture_output=True, text=True)
            if said is None and run.returncode != 0:
                failures.append("%s: the check failed: %s" % (what, run.stderr.strip()))
            elif said is not None and (run.returncode == 0 or said not in run.stderr):
                failures.append("%s: the check said '%s%s', not '%s'"
                                % (what, run.stdout.strip(), run.stderr.strip(), said))
    for failure in failures:
        print("check-notices-test: " + failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
