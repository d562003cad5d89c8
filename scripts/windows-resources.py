#!/usr/bin/python3
"""Reads back from a built Windows program what Windows reads from it, and checks it.

usage: windows-resources.py EXE instalar|paquete [ICO]

  - the linker's security flags: address-space randomisation with its relocations, no-execute
    data, and on a 64-bit program randomisation over the whole address space;
  - the application manifest: the execution level of the program (instalar: requireAdministrator,
    paquete: asInvoker), Windows 7 to 11 as supported systems, and none of the settings that
    would change how the program reads paths or text;
  - the version information: company, product, description, versions, and for instalar the
    build's package name, also named in its description;
  - for instalar, the icon group, image by image the same as the icon file ICO.

Prints one summary line; exits 1 with the reason when something is missing or wrong.
"""
import struct
import sys
import xml.etree.ElementTree as ET

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10/11",
}
LEVELS = {"instalar": "requireAdministrator", "paquete": "asInvoker"}


class Fail(Exception):
    pass


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise Fail("no es un programa de Windows (falta MZ)")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise Fail("no es un programa PE")
        self.machine, nsections, _, _, _, opt_size, self.characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from("<H", data, opt)[0]
        self.pe32plus = magic == 0x20B
        self.dll_characteristics = struct.unpack_from("<H", data, opt + 70)[0]
        dirs = opt + (112 if self.pe32plus else 96)
        ndirs = struct.unpack_from("<I", data, dirs - 4)[0]
        self.dirs = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(ndirs)]
        self.sections = []
        table = opt + opt_size
        for i in range(nsections):
            name, vsize, va, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), va, max(vsize, rawsize), rawptr))

    def offset(self, rva):
        for _, va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise Fail("dirección %#x fuera de las secciones" % rva)

    def resources(self):
        """{type: {name: {lang: bytes}}}; names and types are ids or text."""
        rva, size = self.dirs[2] if len(self.dirs) > 2 else (0, 0)
        if not rva or not size:
            return {}
        base = self.offset(rva)
        data = self.data

        def name_of(entry_name):
            if entry_name & 0x80000000:
                at = base + (entry_name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", data, at)[0]
                return data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            return entry_name

        def directory(at):
            named, ids = struct.unpack_from("<HH", data, at + 12)
            for i in range(named + ids):
                entry_name, target = struct.unpack_from("<II", data, at + 16 + 8 * i)
                yield name_of(entry_name), target

        tree = {}
        for rtype, t in directory(base):
            for name, n in directory(base + (t & 0x7FFFFFFF)):
                for lang, leaf in directory(base + (n & 0x7FFFFFFF)):
                    data_rva, data_size = struct.unpack_from("<II", data, base + leaf)
                    at = self.offset(data_rva)
                    tree.setdefault(rtype, {}).setdefault(name, {})[lang] = data[at:at + data_size]
        return tree


def only(tree, rtype, what):
    entries = tree.get(rtype, {})
    if not entries:
        raise Fail("no lleva %s" % what)
    first = entries[sorted(entries, key=str)[0]]
    return first[sorted(first)[0]]


def check_flags(pe):
    flags = []
    needed = {0x40: "DYNAMIC_BASE", 0x100: "NX_COMPAT"}
    if pe.pe32plus:
        needed[0x20] = "HIGH_ENTROPY_VA"
    for bit, name in needed.items():
        if not pe.dll_characteristics & bit:
            raise Fail("el enlazador no marcó %s" % name)
        flags.append(name)
    # Randomisation needs the relocations: a program without them is loaded at its fixed base.
    reloc = pe.dirs[5] if len(pe.dirs) > 5 else (0, 0)
    if pe.characteristics & 0x0001 or not reloc[1]:
        raise Fail("no lleva reubicaciones: Windows no puede cargarlo en otra dirección")
    return flags + ["reubicaciones"]


def check_manifest(text, program):
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        raise Fail("el manifiesto no es XML válido: %s" % e)
    levels = [e for e in root.iter() if e.tag.endswith("}requestedExecutionLevel")]
    if len(levels) != 1:
        raise Fail("el manifiesto no pide un nivel de ejecución")
    level = levels[0].get("level")
    if level != LEVELS[program]:
        raise Fail("el manifiesto pide %s, no %s" % (level, LEVELS[program]))
    if levels[0].get("uiAccess", "false") != "false":
        raise Fail("el manifiesto pide uiAccess")
    seen = {e.get("Id", "").lower() for e in root.iter() if e.tag.endswith("}supportedOS")}
    missing = [v for k, v in SUPPORTED_OS.items() if k not in seen]
    if missing:
        raise Fail("el manifiesto no declara Windows %s" % ", ".join(missing))
    for e in root.iter():
        local = e.tag.split("}")[-1]
        if local in ("activeCodePage", "longPathAware", "dpiAware", "dpiAwareness", "heapType"):
            raise Fail("el manifiesto cambia %s" % local)
    return level


def version_strings(block):
    """The fixed version (a.b.c.d) and the strings of the first string table."""
    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        end = at + 6
        key_end = block.index(b"\0\0", end)
        while (key_end - end) % 2:
            key_end = block.index(b"\0\0", key_end + 1)
        key = block[end:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        children_at = (value_at + value_size + 3) & ~3
        return key, block[value_at:value_at + value_size], at + length, children_at, kind

    key, fixed, end, child, _ = node(0)
    if key != "VS_VERSION_INFO" or len(fixed) < 52 or struct.unpack_from("<I", fixed)[0] != 0xFEEF04BD:
        raise Fail("la información de versión está dañada")
    ms, ls = struct.unpack_from("<II", fixed, 8)
    fixed_version = "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    strings = {}
    while child < end:
        key, _, next_child, tables, _ = node(child)
        if key == "StringFileInfo":
            _, _, tables_end, entry, _ = node(tables)  # the first language's table
            while entry < tables_end:
                name, value, next_entry, _, _ = node(entry)
                strings[name] = value.decode("utf-16-le").rstrip("\0")
                entry = (next_entry + 3) & ~3
        child = (next_child + 3) & ~3
    return fixed_version, strings


def check_version(block, program):
    fixed, strings = version_strings(block)
    for name in ("CompanyName", "ProductName", "FileDescription", "FileVersion", "ProductVersion",
                 "OriginalFilename"):
        if not strings.get(name, "").strip():
            raise Fail("la información de versión no tiene %s" % name)
    if fixed != strings["FileVersion"] + ".0" and fixed != strings["FileVersion"]:
        raise Fail("la versión %s no es la del fichero (%s)" % (strings["FileVersion"], fixed))
    if strings["OriginalFilename"].lower() != program + ".exe":
        raise Fail("el nombre original es %s" % strings["OriginalFilename"])
    if program == "instalar":
        package = strings.get("Paquete", "")
        if not package.strip():
            raise Fail("la información de versión no nombra el paquete de la compilación")
        if package.strip() not in strings["FileDescription"]:
            raise Fail("la descripción no nombra el paquete %r" % package)
    return strings


def check_icons(tree, ico_path):
    group = only(tree, RT_GROUP_ICON, "grupo de iconos")
    images = tree.get(RT_ICON, {})
    with open(ico_path, "rb") as f:
        ico = f.read()
    reserved, kind, count = struct.unpack_from("<HHH", ico)
    g_reserved, g_kind, g_count = struct.unpack_from("<HHH", group)
    if (g_kind, g_count) != (kind, count) or kind != 1:
        raise Fail("el grupo de iconos tiene %d imágenes, el icono %d" % (g_count, count))
    sizes = []
    for i in range(count):
        w, h, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        gw, gh, gcolours, _, gplanes, gbits, gsize, gid = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        if (w, h, bits, size) != (gw, gh, gbits, gsize):
            raise Fail("la imagen %d del grupo de iconos no es la del icono" % i)
        image = images.get(gid, {})
        data = image[sorted(image)[0]] if image else b""
        if data != ico[offset:offset + size]:
            raise Fail("la imagen %d del programa no es la del icono %s" % (i, ico_path))
        sizes.append("%d" % (w or 256))
    return sizes


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[2] not in LEVELS:
        sys.exit(__doc__)
    exe, program = sys.argv[1], sys.argv[2]
    try:
        with open(exe, "rb") as f:
            pe = Pe(f.read())
        flags = check_flags(pe)
        tree = pe.resources()
        manifest = only(tree, RT_MANIFEST, "manifiesto").decode("utf-8")
        level = check_manifest(manifest, program)
        strings = check_version(only(tree, RT_VERSION, "información de versión"), program)
        summary = "%s; manifiesto %s, Windows 7 a 11; %s %s, «%s»" % (
            " ".join(flags), level, strings["ProductName"], strings["FileVersion"], strings["FileDescription"])
        if len(sys.argv) == 4:
            summary += "; icono de %s px" % "/".join(check_icons(tree, sys.argv[3]))
        elif program == "instalar":
            raise Fail("falta el icono con el que comparar el del programa")
        print("%s: %s" % (exe, summary))
    except (Fail, struct.error, ValueError, UnicodeDecodeError) as e:
        print("%s: %s" % (exe, e), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
