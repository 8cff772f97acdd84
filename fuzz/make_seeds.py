#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from the sample settings in
examples/. The maps are cut down to a few views so that every seed stays small. Run it again only when
the samples change; the seeds are kept in the repository."""
import pathlib
import shutil
import xml.etree.ElementTree as ET

HERE = pathlib.Path(__file__).resolve().parent
EXAMPLES = HERE.parent / "examples"
CORPUS = HERE / "corpus"
ROOTS = ["Настройки", "НастройкиЛокальный"]
SIDES = ["Куда", "Откуда"]
DECLARATION = '<?xml version="1.0" encoding="utf-16"?>'


def settings(root, side, name):
    folder = "Scada" if name in ("map.conf", "opcclient.conf") else "Server"
    return EXAMPLES / root / side / folder / "Settings" / name


def read_text(path):
    data = path.read_bytes()
    assert data.startswith(b"\xff\xfe"), path
    return data[2:].decode("utf-16-le")


def escape(text, attribute):
    text = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return text.replace('"', "&quot;") if attribute else text


def layout(element, depth=0):
    """The product's layout: a tab per level, one element per line, text right after its tag."""
    attributes = "".join(f' {k}="{escape(v, True)}"' for k, v in element.attrib.items())
    pad = "\t" * depth
    children = list(element)
    if not children:
        if element.text and element.text.strip():
            return [f"{pad}<{element.tag}{attributes}>{escape(element.text, False)}</{element.tag}>"]
        if element.tag == "Container":
            return [f"{pad}<{element.tag}{attributes}>", f"{pad}</{element.tag}>"]
        return [f"{pad}<{element.tag}{attributes}/>"]
    lines = [f"{pad}<{element.tag}{attributes}>"]
    for child in children:
        lines += layout(child, depth + 1)
    lines.append(f"{pad}</{element.tag}>")
    return lines


def reduce_map(text, views=2, objects=1):
    root = ET.fromstring(text.split("?>", 1)[1])

    def prune(view, level):
        kept_views = kept_objects = 0
        for child in list(view):
            if child.tag == "Container":
                kept_views += 1
                if kept_views > (views if level == 0 else 1):
                    view.remove(child)
                else:
                    prune(child, level + 1)
            elif child.tag == "Object":
                kept_objects += 1
                if kept_objects > objects:
                    view.remove(child)

    prune(root.find("Container"), 0)
    return "\r\n".join([DECLARATION] + layout(root)) + "\r\n"


def utf16(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


def utf8(text):
    return text.replace('encoding="utf-16"', 'encoding="utf-8"').encode("utf-8")


def put(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def main():
    shutil.rmtree(CORPUS, ignore_errors=True)
    opc = read_text(settings("Настройки", "Откуда", "opcclient.conf"))
    put("fuzz_text", "utf16le-bom", utf16(opc))
    put("fuzz_text", "utf16be-bom", b"\xfe\xff" + opc.encode("utf-16-be"))
    put("fuzz_text", "utf16le", opc.encode("utf-16-le"))
    put("fuzz_text", "utf8-bom", b"\xef\xbb\xbf" + utf8(opc))
    cyrillic = read_text(settings("НастройкиЛокальный", "Откуда", "hwlayer.conf"))
    put("fuzz_text", "utf8", utf8(cyrillic))
    put("fuzz_text", "windows-1251", cyrillic.replace('encoding="utf-16"', 'encoding="windows-1251"').encode("cp1251"))

    for name in ("opcclient.conf", "hwlayer.conf", "virm2m.conf", "iprslayer.conf"):
        target = "fuzz_load_" + name.split(".")[0]
        for root in ROOTS:
            for side in SIDES:
                text = read_text(settings(root, side, name))
                tag = f"{'local' if root.endswith('Локальный') else 'remote'}-{'dest' if side == 'Куда' else 'source'}"
                put(target, tag + "-utf8", utf8(text))
                if len(text) < 3000:
                    put(target, tag + "-utf16", utf16(text))

    maps = {}
    for root in ROOTS:
        for side in SIDES:
            tag = f"{'local' if root.endswith('Локальный') else 'remote'}-{'dest' if side == 'Куда' else 'source'}"
            maps[tag] = reduce_map(read_text(settings(root, side, "map.conf")))
            put("fuzz_load_map", tag + "-utf8", utf8(maps[tag]))
    put("fuzz_load_map", "remote-source-utf16", utf16(maps["remote-source"]))

    separator = b"\n@@SECOND@@\n"
    put("fuzz_map_glue", "remote-subview", b"\x81" + utf8(maps["remote-dest"]) + separator + utf8(maps["remote-source"]))
    put("fuzz_map_glue", "remote-inline", b"\x02" + utf8(maps["remote-dest"]) + separator + utf8(maps["remote-source"]))
    put("fuzz_map_glue", "local-utf16", b"\x83" + utf16(maps["local-dest"]) + separator + utf16(maps["local-source"]))

    # FuzzedDataProvider: strings from the front (a backslash and another byte end one), numbers
    # and choices from the back.
    put("fuzz_changes", "renames", 'Tag="ЦТП-1"\\aTag="ЦТП-1 - 1"\\a].ЦТП-1.\\a].ЦТП-10.\\a'.encode() + b"\x00\x00" +
        utf8(cyrillic)[:600] + b"\x00\x02\x03")
    put("fuzz_changes", "chain", b'A\\aB\\aB\\aC\\a' + b"ABBA\r\nB\rA\n" + b"\x01\x00\x02")
    put("fuzz_changes", "hosts", b'"10.0.0.1"\\a"localhost"\\a' + utf8(opc)[:400] + b"\x04\x01")

    # Renames first (each name ends with a backslash and another byte unless it fills all sixteen
    # bytes), then the map; U+0001 and a character stand for a tag of rename (character % count).
    # From the back: the number of renames, per name whether it is UTF-16, the file's format.
    def renames_input(pairs, text, format_index, utf16_names=()):
        def field(name):
            data = name.encode()
            assert len(data) <= 16, name
            return data if len(data) == 16 else data + b"\\a"
        front = b"".join(field(old) + field(new) for old, new in pairs)
        back = bytes([format_index]) + b"".join(bytes([i in utf16_names] * 2) for i in reversed(range(len(pairs))))
        return front + text.encode() + back + bytes([len(pairs)])

    prefix = "DA.[localhost{188D08EC-72CB-425B-8EA8-EE2308736440}]"

    def small_map(tags):
        lines = ['<?xml version="1.0" encoding="utf-8"?>', "<Configuration>",
                 '\t<Container id="3BA0942A-EB07-4A82-9B98-A56B51B0943D" title="Вид">']
        for tag in tags:
            lines += ['\t\t<Object type="B852402F-0677-4567-903D-EEC5B2E3E803">', f"\t\t\t<Tag>{prefix}{tag}Value</Tag>",
                      "\t\t</Object>"]
        return "\r\n".join(lines + ["\t</Container>", "</Configuration>"]) + "\r\n"

    put("fuzz_map_renames", "usual", renames_input(
        [("K1", "K2"), ("ЦТП-1", "ЦТП-1 - 1")], small_map([".K1.", ".K10.", ".ЦТП-1.", ".ЦТП-1.K1."]), 0))
    put("fuzz_map_renames", "references", renames_input(
        [('K"1', "K<1>"), ("a&b", "a'b"), ("K1", "K&2")],
        small_map([".K&quot;1.", "&#93;&#x2E;K&#34;1&#46;", ".a&amp;b.", ".a&#38;b.", ".K&#x31;.", ".K&#0049;."]), 2))
    put("fuzz_map_renames", "markers", renames_input(
        [("K1", "Насос"), ("K<1", "K1"), ("K1.K", "x")],
        small_map(["\x01A", "\x01B", "\x01C", "\x01j", "\x01k", "\x01l", ".K1.K1."]), 4))
    put("fuzz_map_renames", "attributes", renames_input(
        [("K1", "K<2>"), ("😀", "K&3")],
        '<Configuration a="].K1." b=\'].K1.\' c="].&#x1F600;."><Tag t="].\U0001F600.">].K1.</Tag></Configuration>\r\n', 1))
    put("fuzz_map_renames", "chain", renames_input(
        [("A", "B"), ("B", "C")], "].A.].B.\r\n].A.B.\n&#93;.B.\r", 3))

    put("fuzz_plan", "readme", """{
  "continueWithoutConcentrators": true,
  "ownServerHosts": ["10.0.0.5"],
  "opcServers": {"10.0.0.1": true, "10.0.0.12": false},
  "devices": {"ВИРМ-1": {"transfer": false}, "Насос": {"name": "Насос - 2"}},
  "controllerAddress": "192.168.1.20",
  "mapView": "Безымянный : Цех 1",
  "addSubView": true
}
""".encode())
    put("fuzz_plan", "view-id", b'{"mapView": {"id": "DE25FC0B-60E8-4413-896A-3E3A1C4448CD"}, "addSubView": false}')
    put("fuzz_plan", "empty", b"{}")


if __name__ == "__main__":
    main()
