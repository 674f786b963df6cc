#!/usr/bin/python3
"""Writes the Windows zip's LICENSE.txt from what the link of bolvex.exe really
took in, as its link map (ld -Map) lists it.

Every object file linked in belongs to one part, each with its licence:
  - Bolvex's own code (under the game's build folder): LICENSE;
  - the DHT library the tree carries (third_party/dht, built in the game's
    build folder into the archive --dht-library names): its own licence
    (--dht-licence);
  - Allegro (under the Allegro prefix tools/windows/build_allegro.sh made): the
    licence text from Allegro's source, which that script keeps in the prefix;
  - ENet (under the ENet prefix tools/windows/build_enet.sh made): its MIT
    notice, which that script takes from the source and keeps in the prefix;
  - a library another build script made from Debian's source package (each
    prefix given with --built-library: its licence.txt, its pkg-config file's
    name and version, and its source.txt saying where it came from);
  - anything else must come from a Debian package: its copyright file says
    under which licence. A machine-readable one (DEP-5) is read file by file:
    each object's source file, which the object's debugging data records, is
    looked up in it. GCC's runtime libraries (libgcc, libstdc++, libssp) come
    with GCC's own copyright file, from which the runtime libraries' licence
    and its exception are taken, followed by the GPL it refers to.
An object file from anywhere else stops the build: its licence is unknown.

usage: licences.py --map MAP --own-build DIR --project-licence FILE
                   --allegro-prefix DIR --enet-prefix DIR [--built-library DIR]...
                   [--dht-library ARCHIVE --dht-licence FILE]
                   --tools-prefix TRIPLE-
                   --out FILE
"""

import argparse
import collections
import fnmatch
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap

from debian import copyright as dep5

DEP5_FORMAT = re.compile(r"Format: https?://www\.debian\.org/doc/packaging-manuals/"
                         r"copyright-format/1\.0/?\n")
COMMON_LICENCES = "/usr/share/common-licenses"


class LicenceError(Exception):
    pass


# ---------------------------------------------------------------- the link map

def linked_inputs(map_path):
    """{input file: set of archive members taken (empty for a plain object)},
    the files' paths made absolute from the link's folder (the map's).

    Archive members are listed under "Archive member included ..."; plain
    object files only as LOAD lines (archives loaded but unused show there too
    and are left out)."""
    with open(map_path, errors="replace") as f:
        lines = f.read().splitlines()
    base = os.path.dirname(os.path.abspath(map_path))
    inputs = collections.defaultdict(set)
    in_members = False
    for line in lines:
        if line.startswith("Archive member included"):
            in_members = True
            continue
        if in_members and line and not line[0].isspace():
            member = re.match(r"^(.+?)\(([^()]+)\)", line)
            if member:
                inputs[real(member.group(1), base)].add(member.group(2))
                continue
            in_members = False
        if line.startswith("LOAD "):
            path = real(line[5:].strip(), base)
            if not path.endswith(".a") and os.path.isfile(path):
                inputs.setdefault(path, set())
    if not inputs:
        raise LicenceError("%s lists nothing linked in" % map_path)
    return inputs


def real(path, base):
    return os.path.realpath(os.path.join(base, path))


def is_under(path, folder):
    return os.path.commonpath([path, os.path.realpath(folder)]) == os.path.realpath(folder)


# ---------------------------------------------------------------- Debian packages

def owning_package(path):
    found = subprocess.run(["dpkg-query", "-S", path], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, universal_newlines=True)
    if found.returncode != 0:
        return None
    return found.stdout.split(":")[0].split(",")[0].strip()


def package_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package], check=True,
                          stdout=subprocess.PIPE, universal_newlines=True).stdout


def recorded_sources(tools_prefix, path, members):
    """{member: its source file as its debugging data records it, or None}."""
    sources = {}
    work = tempfile.mkdtemp(prefix="bolvex-licences-")
    try:
        if members:
            subprocess.run([tools_prefix + "ar", "x", path] + sorted(members), cwd=work,
                           check=True)
            objects = {m: os.path.join(work, m) for m in members}
        else:
            objects = {"": path}
        for member, obj in objects.items():
            info = subprocess.run([tools_prefix + "objdump", "--dwarf=info", "--dwarf-depth=1",
                                   obj], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  universal_newlines=True).stdout
            name = re.search(r"DW_AT_name\s*:(?:.*\):)?\s*(\S+)\s*$", info, re.M)
            sources[member] = name.group(1) if name else None
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return sources


def licence_texts(document, synopsis, inline_text):
    """[(name, text)] for a DEP-5 License field: its own text, or the stand-alone
    License paragraphs of each licence an expression like "A and B" names."""
    if inline_text.strip():
        return [(synopsis, inline_text)]
    texts = []
    for name in re.split(r"\s+(?:and|or)\s+", synopsis.strip()):
        paragraph = next((p for p in document.all_license_paragraphs()
                          if p.license.synopsis == name), None)
        if paragraph is None or not paragraph.license.text.strip():
            raise LicenceError("the copyright file gives no text for the licence %s" % name)
        texts.append((name, paragraph.license.text))
    return texts


def paragraphs_of(document, source, default):
    """The Files paragraphs that cover a source file. Sources assembled
    without their folder (some .S files) are looked up in the folders of the
    patterns that name such a file; every paragraph found counts."""
    if "/" in source:
        return [document.find_files_paragraph(source) or default]
    found = []
    for paragraph in document.all_files_paragraphs():
        for pattern in paragraph.files:
            folder, _, name = pattern.rpartition("/")
            if name != "*" and fnmatch.fnmatchcase(source, name):
                found.append(document.find_files_paragraph(folder + "/" + source) or default)
    return found or [default]


def wrapped(label, items):
    return textwrap.fill(label + ", ".join(items), width=76, subsequent_indent="  ",
                         break_on_hyphens=False)


def dep5_section(copyright_file, taken, tools_prefix):
    """The licences of the objects taken from a package with a DEP-5 copyright
    file: taken is {input path: members}."""
    with open(copyright_file, encoding="utf-8") as f:
        document = dep5.Copyright(f, strict=False)
    paragraphs = list(document.all_files_paragraphs())
    default = next(p for p in paragraphs if p.files == ("*",))
    sources = collections.defaultdict(set)
    unrecorded = collections.defaultdict(collections.Counter)
    for path, members in sorted(taken.items()):
        for member, source in sorted(recorded_sources(tools_prefix, path, members).items()):
            if source:
                source = os.path.normpath(source)
                for paragraph in paragraphs_of(document, source, default):
                    sources[paragraphs.index(paragraph)].add(source)
            else:
                unrecorded[paragraphs.index(default)][os.path.basename(path)] += 1
    lines = []
    texts = {}
    for index in sorted(set(sources) | set(unrecorded),
                        key=lambda i: (paragraphs[i].license.synopsis, i)):
        paragraph = paragraphs[index]
        lines.append("Licence: %s" % paragraph.license.synopsis)
        lines.append("Copyright: %s" % "\n           ".join(
            line.strip() for line in paragraph.copyright.strip().splitlines()))
        if sources[index]:
            lines.append(wrapped("Source files: ", sorted(sources[index])))
        if unrecorded[index]:
            counts = unrecorded[index]
            lines.append(wrapped("Object files that record no source file (import library"
                                 " stubs and the like), under the package's general terms: ",
                                 ["%s (%d)" % (name, counts[name]) for name in sorted(counts)]))
        lines.append("")
        for name, text in licence_texts(document, paragraph.license.synopsis,
                                        paragraph.license.text):
            texts.setdefault(name, text)
    for name in sorted(texts):
        lines += ["Licence %s:" % name, "", texts[name].rstrip(), ""]
    return "\n".join(lines)


def between(text, start, end, name):
    """The part of text from the line starting with start to the line holding end."""
    found = re.search(r"^%s.*?%s[^\n]*" % (re.escape(start), re.escape(end)), text, re.M | re.S)
    if not found:
        raise LicenceError("%s: no text from %r to %r" % (name, start, end))
    return found.group(0)


def gcc_runtime_section(copyright_file):
    """GCC's runtime libraries: GCC's statement and the list of runtime
    libraries under the GCC Runtime Library Exception, the exception itself,
    and the GPL version 3 they refer to."""
    with open(copyright_file, encoding="utf-8") as f:
        text = f.read()
    statement = between(text, "GCC is Copyright", "Runtime Library Exception (included in this",
                        copyright_file)
    libraries = between(text, " - libgcc ", " - libvtv", copyright_file)
    exception = between(text, "GCC RUNTIME LIBRARY EXCEPTION",
                        "requirements of the license of GCC.", copyright_file)
    with open(os.path.join(COMMON_LICENCES, "GPL-3"), encoding="utf-8") as f:
        gpl = f.read()
    return "\n\n".join([statement, libraries, exception,
                        "The GNU General Public License, version 3:", gpl.rstrip()])


def package_section(copyright_file, taken, tools_prefix):
    with open(copyright_file, encoding="utf-8") as f:
        text = f.read()
    if DEP5_FORMAT.match(text):
        return dep5_section(copyright_file, taken, tools_prefix)
    if "GCC RUNTIME LIBRARY EXCEPTION" in text:
        return gcc_runtime_section(copyright_file)
    raise LicenceError("%s is neither machine-readable nor GCC's: its licence terms for %s "
                       "cannot be picked out" % (copyright_file, ", ".join(sorted(taken))))


# ---------------------------------------------------------------- the file

def taken_list(taken):
    """What the link took from these inputs, wrapped as "Linked in: ..."."""
    parts = []
    for path, members in sorted(taken.items(), key=lambda item: os.path.basename(item[0])):
        name = os.path.basename(path)
        if members:
            name += " (%d object file%s)" % (len(members), "" if len(members) == 1 else "s")
        parts.append(name)
    return wrapped("Linked in: ", parts)


def heading(text, underline):
    return "%s\n%s\n" % (text, underline * len(text))


def pc_version(prefix, name):
    with open(os.path.join(prefix, "lib", "pkgconfig", name)) as f:
        found = re.search(r"^Version:\s*(\S+)", f.read(), re.M)
    return found.group(1) if found else ""


def built_library_section(prefix, taken):
    """A library built from Debian's source package by one of the build scripts."""
    pcs = [name for name in sorted(os.listdir(os.path.join(prefix, "lib", "pkgconfig")))
           if name.endswith(".pc")]
    if len(pcs) != 1:
        raise LicenceError("%s: one pkg-config file expected, found %s" % (prefix, pcs))
    with open(os.path.join(prefix, "lib", "pkgconfig", pcs[0]), encoding="utf-8") as f:
        pc = f.read()
    fields = {key: re.search(r"^%s:\s*(.*\S)" % key, pc, re.M) for key in ("Name", "Version")}
    if not all(fields.values()):
        raise LicenceError("%s has no Name or Version" % pcs[0])
    with open(os.path.join(prefix, "source.txt"), encoding="utf-8") as f:
        source = f.read().strip("\n")
    with open(os.path.join(prefix, "license.txt"), encoding="utf-8") as f:
        text = f.read().strip("\n")
    return [heading("%s %s" % (fields["Name"].group(1), fields["Version"].group(1)), "-"),
            taken_list(taken) + "\n", source + "\n", text + "\n"]


def dht_section(licence, taken):
    """Juliusz Chroboczek's DHT library, as the tree carries it."""
    with open(licence, encoding="utf-8") as f:
        text = f.read().strip("\n")
    return [heading("dht (Juliusz Chroboczek's BitTorrent DHT library)", "-"),
            taken_list(taken) + "\n",
            "dht.c and dht.h as Debian's source package transmission (3.00) carries them\n"
            "(third-party/dht), with Debian's patch and Bolvex's own patches\n"
            "(third_party/dht/patches in Bolvex's source). Licence: MIT.\n",
            text + "\n"]


def licence_file(args):
    own, allegro, enet, packages, unknown = {}, {}, {}, collections.defaultdict(dict), []
    dht = {}
    built = {prefix: {} for prefix in args.built_library}
    for full, members in linked_inputs(args.map).items():
        prefix = next((p for p in built if is_under(full, p)), None)
        if args.dht_library and os.path.basename(full) == args.dht_library and is_under(
                full, args.own_build):
            dht[full] = members
        elif is_under(full, args.own_build):
            own[full] = members
        elif is_under(full, args.allegro_prefix):
            allegro[full] = members
        elif is_under(full, args.enet_prefix):
            enet[full] = members
        elif prefix is not None:
            built[prefix][full] = members
        else:
            package = owning_package(full)
            if package is None:
                unknown.append(full)
            else:
                packages[package][full] = members
    if unknown:
        raise LicenceError("no licence known for what the link took from: %s (neither the "
                           "game's build, nor Allegro's, nor a library built from Debian's "
                           "source, nor a Debian package)"
                           % ", ".join(sorted(unknown)))
    missing = [name for name, taken in (("game code", own), ("Allegro", allegro), ("ENet", enet))
               if not taken]
    if missing:
        raise LicenceError("the link map shows no %s: not the game's link?" % missing[0])

    with open(args.project_licence, encoding="utf-8") as f:
        project = f.read().rstrip()
    with open(os.path.join(args.allegro_prefix, "license.txt"), encoding="utf-8") as f:
        allegro_text = f.read().strip("\n")
    with open(os.path.join(args.enet_prefix, "license.txt"), encoding="utf-8") as f:
        enet_text = f.read().strip("\n")

    out = [heading("Bolvex for Windows: licences", "="),
           "bolvex.exe is Bolvex's own code linked with the libraries below, each under\n"
           "its own licence. Each part says what the link took from it. The img, snd\n"
           "and msc folders and README.txt are Bolvex's own.\n",
           heading("Bolvex", "-"), taken_list(own) + "\n", project + "\n",
           heading("Allegro %s" % pc_version(args.allegro_prefix, "allegro.pc"), "-"),
           taken_list(allegro) + "\n",
           "Built from Debian's source package allegro4.4, with the few changes listed\n"
           "in Bolvex's tools/windows/build_allegro.sh.\n",
           allegro_text + "\n",
           heading("ENet %s" % pc_version(args.enet_prefix, "libenet.pc"), "-"),
           taken_list(enet) + "\n",
           "ENet's C sources as Debian's source package love (11.4) carries them\n"
           "(src/libraries/enet/libenet), built unchanged by Bolvex's\n"
           "tools/windows/build_enet.sh. Licence: MIT.\n",
           enet_text + "\n"]
    if dht:
        out += dht_section(args.dht_licence, dht)
    for prefix in args.built_library:
        if built[prefix]:
            out += built_library_section(prefix, built[prefix])

    # One section per copyright file (several packages of one source share one).
    by_copyright = collections.defaultdict(dict)
    for package in sorted(packages):
        copyright_file = os.path.realpath(os.path.join("/usr/share/doc", package, "copyright"))
        if not os.path.isfile(copyright_file):
            raise LicenceError("package %s has no copyright file" % package)
        by_copyright[copyright_file][package] = packages[package]
    for copyright_file, owners in sorted(by_copyright.items()):
        taken = {path: m for inputs in owners.values() for path, m in inputs.items()}
        out += [heading("From Debian's " + ", ".join(sorted(owners)), "-"),
                wrapped("Package version%s: " % ("s" if len(owners) > 1 else ""),
                        ["%s %s" % (p, package_version(p)) for p in sorted(owners)]),
                taken_list(taken) + "\n",
                package_section(copyright_file, taken, args.tools_prefix).rstrip() + "\n"]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--map", required=True)
    parser.add_argument("--own-build", required=True)
    parser.add_argument("--project-licence", required=True)
    parser.add_argument("--allegro-prefix", required=True)
    parser.add_argument("--enet-prefix", required=True)
    parser.add_argument("--built-library", action="append", default=[])
    parser.add_argument("--dht-library", default="")
    parser.add_argument("--dht-licence", default="")
    parser.add_argument("--tools-prefix", default="x86_64-w64-mingw32-")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    if bool(args.dht_library) != bool(args.dht_licence):
        parser.error("--dht-library and --dht-licence go together")
    try:
        text = licence_file(args)
    except (LicenceError, OSError, subprocess.CalledProcessError) as error:
        print("%s: %s" % (sys.argv[0], error), file=sys.stderr)
        return 1
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
