#!/usr/bin/env python3
"""What LibreOffice Writer made of the pages of a document, from the flat
ODF text it wrote (soffice --convert-to fodt): its title, then in the order
of the text a line per page layout that begins (paper size, orientation,
margins, header and footer texts, a page number as "#"), per page break,
per section with its columns and per table with its rows and columns. Two
documents Writer reads alike give the same lines."""
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # the sources' folder stays as it is
from rich_writer_features import NS, q  # noqa: E402

NS.setdefault("dc", "http://purl.org/dc/elements/1.1/")


def text_of(e):
    """The text of an element, a page number as "#"."""
    out = e.text or "" if e.tag != q("text:page-number") else "#"
    if e.tag != q("text:page-number"):
        for child in e:
            out += text_of(child)
    return out + (e.tail or "")


def main(path):
    root = ET.parse(path).getroot()
    styles = {}  # paragraph, table and section styles by name: (attributes, properties, parent)
    for st in root.iter(q("style:style")):
        props = {}
        for child in st:
            props.update(child.attrib)
            for grand in child:
                if grand.tag == q("style:columns"):
                    props["columns"] = grand.get(q("fo:column-count"), "1")
        styles[st.get(q("style:name"))] = (st.attrib, props, st.get(q("style:parent-style-name")))
    layouts = {}
    for pl in root.iter(q("style:page-layout")):
        props = pl.find(q("style:page-layout-properties"))
        layouts[pl.get(q("style:name"))] = props.attrib if props is not None else {}
    masters = {mp.get(q("style:name")): mp for mp in root.iter(q("style:master-page"))}

    def lookup(style, key, attr=False):
        seen = 0
        while style in styles and seen < 20:
            attrs, props, parent = styles[style]
            source = attrs if attr else props
            if key in source:
                return source[key]
            style, seen = parent, seen + 1
        return None

    def page(name):
        mp = masters.get(name)
        if mp is None:
            return "page %s unknown" % name
        p = layouts.get(mp.get(q("style:page-layout-name")), {})
        w, h = p.get(q("fo:page-width"), "?"), p.get(q("fo:page-height"), "?")
        orient = "landscape" if w != "?" and h != "?" and float(w.rstrip("incmpt")) > float(h.rstrip("incmpt")) else "portrait"
        margins = " ".join(p.get(q("fo:margin-" + side), "0") for side in ("top", "bottom", "left", "right"))
        parts = []
        for part in ("header", "footer"):
            e = mp.find(q("style:" + part))
            if e is not None and e.get(q("style:display"), "true") != "false":
                parts.append("%s=[%s]" % (part, " / ".join(text_of(p).strip() for p in e)))
        return "page %sx%s %s margins %s %s" % (w, h, orient, margins, " ".join(parts))

    out = []
    title = root.find(".//" + q("dc:title"))
    out.append("title %s" % (title.text if title is not None else ""))
    state = {"first": True}

    def block(e, style_key):
        st = e.get(q(style_key))
        master = lookup(st, q("style:master-page-name"), attr=True)
        if state["first"]:
            out.append(page(master or "Standard"))
            state["first"] = False
        elif master:
            out.append(page(master))
        elif lookup(st, q("fo:break-before")) == "page":
            out.append("break page")

    def walk(e):
        tag = e.tag
        if tag in (q("text:p"), q("text:h")):
            block(e, "text:style-name")
            return
        if tag == q("table:table"):
            block(e, "table:style-name")
            rows = sum(1 for _ in e.iter(q("table:table-row")))
            cols = sum(int(c.get(q("table:number-columns-repeated"), "1")) for c in e.findall(q("table:table-column")))
            out.append("table rows=%d columns=%d" % (rows, cols))
            return
        if tag == q("text:section"):
            columns = lookup(e.get(q("text:style-name")), "columns") or "1"
            if columns != "1":
                out.append("section columns=%s" % columns)
        for child in e:
            walk(child)

    walk(root.find(q("office:body")))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
