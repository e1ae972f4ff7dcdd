#!/usr/bin/env python3
"""How LibreOffice Writer reads the paragraphs of a document, from the flat
ODF text it wrote (soffice --convert-to fodt): a line per paragraph of the
body, the headers, the footers and the notes with its outline level, its
paragraph style, whether it keeps with the next and its text in pieces of
one font (the Western, Asian and complex fonts), and a line per section with
its columns. Two documents Writer reads alike give the same lines."""
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # the sources' folder stays as it is
from rich_writer_features import NS, q, span_look, text_pieces  # noqa: E402

FONT_KEYS = ("style:font-name", "style:font-name-asian", "style:font-name-complex")


def main(path):
    root = ET.parse(path).getroot()
    styles = {}  # (family, name): (properties, parent, attributes)
    defaults = {}  # family: properties
    automatic = set()  # the names of automatic styles, which stand for their parent
    for st in root.iter(q("style:style")):
        props = {}
        for child in st:
            props.update(child.attrib)
            for grand in child:
                if grand.tag == q("style:columns"):
                    props["columns"] = grand.get(q("fo:column-count"), "1")
        key = (st.get(q("style:family")), st.get(q("style:name")))
        styles[key] = (props, st.get(q("style:parent-style-name")), st.attrib)
    for auto in root.iter(q("office:automatic-styles")):
        for st in auto.iter(q("style:style")):
            automatic.add((st.get(q("style:family")), st.get(q("style:name"))))
    for st in root.iter(q("style:default-style")):
        props = {}
        for child in st:
            props.update(child.attrib)
        defaults[st.get(q("style:family"))] = props

    def prop(family, style, key, attr=False):
        seen = 0
        while (family, style) in styles and seen < 20:
            props, parent, attrs = styles[(family, style)]
            source = attrs if attr else props
            if q(key) in source:
                return source[q(key)]
            style, seen = parent, seen + 1
        return None if attr else defaults.get(family, {}).get(q(key))

    def named_style(style):
        """The paragraph style a paragraph is in: an automatic style's parent."""
        seen = 0
        while ("paragraph", style) in automatic and seen < 20:
            style, seen = styles[("paragraph", style)][1], seen + 1
        return style

    def pieces(p):
        """The paragraph's text in pieces of one font: "text{fonts}"."""
        para_style = p.get(q("text:style-name"))
        out = text_pieces(p, lambda span_style: span_look(prop, FONT_KEYS, span_style, para_style))
        return " ".join("%s{%s}" % (t, s) for t, s in out if t.strip())

    def paragraph(where, p):
        st = p.get(q("text:style-name"))
        level = p.get(q("text:outline-level")) if p.tag == q("text:h") else None
        if level is None:
            level = prop("paragraph", st, "style:default-outline-level", attr=True) or "-"
        keep = prop("paragraph", st, "fo:keep-with-next") or "auto"
        return "%s level=%s style=%s keep=%s: %s" % (where, level, named_style(st), keep, pieces(p))

    out = []
    for mp in root.iter(q("style:master-page")):
        for part in ("header", "footer", "header-first", "footer-first", "header-left", "footer-left"):
            e = mp.find(q("style:" + part))
            if e is None or e.get(q("style:display"), "true") == "false":
                continue
            for p in e.iter():
                if p.tag in (q("text:p"), q("text:h")):
                    out.append(paragraph(part, p))
    body = root.find(q("office:body"))
    notes = set()
    for note in body.iter(q("text:note")):
        for p in note.find(q("text:note-body")).iter():
            if p.tag in (q("text:p"), q("text:h")):
                out.append(paragraph("note", p))
                notes.add(p)
    for e in body.iter():
        if e.tag == q("text:section"):
            st = e.get(q("text:style-name"))
            out.append("section columns=%s" % (styles.get(("section", st), ({}, None, {}))[0].get("columns", "1")))
        elif e.tag in (q("text:p"), q("text:h")) and e not in notes:
            out.append(paragraph("body", e))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
