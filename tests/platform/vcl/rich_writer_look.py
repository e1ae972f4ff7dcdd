#!/usr/bin/env python3
"""How LibreOffice Writer shows the headers, footers and notes of a document
and its empty paragraphs, from the flat ODF text it wrote (soffice
--convert-to fodt): a line per paragraph of each header, footer and
footnote with its text and the font, size and colour of each piece of it
(and a note's indents, which set its text off from its number), and a line
per empty paragraph of the body with the size of its mark, and per field of
the body. Two documents Writer reads alike give the same lines."""
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # the sources' folder stays as it is
from rich_writer_features import NS, q, span_look, text_pieces  # noqa: E402

TEXT_KEYS = ("style:font-name", "fo:font-size", "fo:color")
PARA_KEYS = ("fo:margin-left", "fo:text-indent")


def main(path):
    root = ET.parse(path).getroot()
    styles = {}  # (family, name): (properties, parent)
    defaults = {}  # family: properties
    for st in root.iter(q("style:style")):
        props = {}
        for child in st:
            props.update(child.attrib)
        styles[(st.get(q("style:family")), st.get(q("style:name")))] = (props, st.get(q("style:parent-style-name")))
    for st in root.iter(q("style:default-style")):
        props = {}
        for child in st:
            props.update(child.attrib)
        defaults[st.get(q("style:family"))] = props

    def prop(family, style, key):
        seen = 0
        while (family, style) in styles and seen < 20:
            props, parent = styles[(family, style)]
            if q(key) in props:
                return props[q(key)]
            style, seen = parent, seen + 1
        return defaults.get(family, {}).get(q(key))

    def pieces(p):
        """The paragraph's text in pieces of one look: "text{look}"."""
        para_style = p.get(q("text:style-name"))
        out = text_pieces(p, lambda span_style: span_look(prop, TEXT_KEYS, span_style, para_style))
        return " ".join("%s{%s}" % (t.strip() if t.strip() else repr(t), s) for t, s in out if t.strip() or "\\t" in t)

    def indents(p):
        st = p.get(q("text:style-name"))
        return "/".join(prop("paragraph", st, key) or "0" for key in PARA_KEYS)

    out = []
    for mp in root.iter(q("style:master-page")):
        for part in ("header", "footer", "header-first", "footer-first", "header-left", "footer-left"):
            e = mp.find(q("style:" + part))
            if e is None or e.get(q("style:display"), "true") == "false":
                continue
            for p in e.iter():
                if p.tag in (q("text:p"), q("text:h")):
                    out.append("%s %s: %s" % (mp.get(q("style:name")), part, pieces(p)))
    body = root.find(q("office:body"))
    for note in body.iter(q("text:note")):
        for p in note.find(q("text:note-body")).iter():
            if p.tag in (q("text:p"), q("text:h")):
                out.append("note indents=%s: %s" % (indents(p), pieces(p)))
    for p in body.iter():
        if p.tag not in (q("text:p"), q("text:h")):
            continue
        if not "".join(p.itertext()).strip() and not len(p):
            out.append("empty size=%s" % prop("paragraph", p.get(q("text:style-name")), "fo:font-size"))
        for e in p.iter():
            if e.tag in (q("text:page-number"), q("text:page-count")):
                out.append("field %s %s" % (e.tag.split("}")[1], "".join(e.itertext())))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
