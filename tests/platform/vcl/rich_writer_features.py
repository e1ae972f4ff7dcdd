#!/usr/bin/env python3
"""What LibreOffice Writer made of a document, from the flat ODF text it wrote
(soffice --convert-to fodt): one line per table (its depth, its rows with
their cells and the sides of each cell with a border, its column widths),
per field (its kind and its text), per list item (its level and its label)
and per piece of raised, lowered or hidden text. Two documents Writer reads
alike give the same lines."""
import sys
import xml.etree.ElementTree as ET

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
}


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


def span_look(prop, keys, span_style, para_style):
    """The values `keys` of text in a span of a paragraph, joined by "/":
    the span's style's, else the paragraph's ("-" where neither has one);
    `prop(family, style, key)` finds a style's value through its parents."""
    out = []
    for key in keys:
        v = prop("text", span_style, key) if span_style else None
        if v is None:
            v = prop("paragraph", para_style, key)
        out.append(v or "-")
    return "/".join(out)

def text_pieces(p, shown):
    """A paragraph's text (its notes left out) in pieces that show alike:
    [text, shown(span style)] for each run of text whose `shown` is the
    same; a tab reads as "\\t", a page number or count as "#"."""
    out = []

    def add(text, span_style):
        if not text:
            return
        look = shown(span_style)
        if out and out[-1][1] == look:
            out[-1][0] += text
        else:
            out.append([text, look])

    def walk(e, span_style):
        if e.tag == q("text:note"):
            return
        if e.tag == q("text:tab"):
            add("\\t", span_style)
        elif e.tag == q("text:s"):
            add(" " * int(e.get(q("text:c"), "1")), span_style)
        elif e.tag in (q("text:page-number"), q("text:page-count")):
            add("#", span_style)
            return
        add(e.text, span_style)
        for child in e:
            walk(child, child.get(q("text:style-name")) if child.tag == q("text:span") else span_style)
            add(child.tail, span_style)

    walk(p, None)
    return out


# Elements of running text that are no fields.
NOT_FIELDS = {
    "p", "h", "span", "s", "tab", "line-break", "list", "list-item", "list-header", "a", "note", "note-citation",
    "note-body", "soft-page-break", "bookmark", "bookmark-start", "bookmark-end", "reference-mark",
    "reference-mark-start", "reference-mark-end", "sequence-decls", "sequence-decl", "user-field-decls",
    "user-field-decl", "variable-decls", "variable-decl", "section", "table-of-content", "index-body",
    "index-title", "ruby", "ruby-base", "ruby-text", "change-start", "change-end", "change", "tracked-changes",
    "alphabetical-index-mark", "toc-mark", "toc-mark-start", "toc-mark-end", "meta", "number",
    "table-of-content-source", "index-title-template", "table-of-content-entry-template",
    "index-entry-link-start", "index-entry-link-end", "index-entry-chapter", "index-entry-text",
    "index-entry-tab-stop", "index-entry-page-number", "index-source-styles", "index-source-style",
    "illustration-index", "table-index", "object-index", "user-index", "alphabetical-index", "bibliography",
    "linenumbering-configuration", "notes-configuration", "outline-style", "outline-level-style",
    "list-style", "list-level-style-bullet", "list-level-style-number", "list-level-properties",
    "list-level-label-alignment",
}


def text_of(e):
    return "".join(e.itertext()).strip()


def main(path):
    root = ET.parse(path).getroot()
    styles = {}  # automatic and common styles by name: their properties
    lists = {}  # list styles by name: level -> label
    for st in root.iter(q("style:style")):
        props = {}
        for child in st:
            props.update(child.attrib)
        styles[st.get(q("style:name"))] = (props, st.get(q("style:parent-style-name")))
    for ls in root.iter(q("text:list-style")):
        levels = {}
        for lv in ls:
            level = int(lv.get(q("text:level"), "1"))
            if lv.tag == q("text:list-level-style-bullet"):
                levels[level] = "bullet " + lv.get(q("text:bullet-char"), "")
            elif lv.tag == q("text:list-level-style-number"):
                levels[level] = "number " + lv.get(q("style:num-format"), "") + lv.get(q("style:num-suffix"), "")
        lists[ls.get(q("style:name"))] = levels

    def prop(style, key):
        seen = 0
        while style in styles and seen < 20:
            props, parent = styles[style]
            if key in props:
                return props[key]
            style, seen = parent, seen + 1
        return None

    out = []
    body = root.find(q("office:body"))

    def borders(cell):
        st = cell.get(q("table:style-name"))
        sides = ""
        for side, key in (("l", "fo:border-left"), ("t", "fo:border-top"), ("r", "fo:border-right"),
                          ("b", "fo:border-bottom")):
            v = prop(st, q(key)) or prop(st, q("fo:border"))
            if v and v != "none" and v.split(" ")[0] not in ("0", "0pt", "0in", "0cm", "0mm"):
                sides += side
        return sides or "-"

    def walk(e, depth, list_depth, list_style):
        tag = e.tag
        if tag == q("table:table"):
            rows = []
            # Only this table's rows: a nested table's have a line of their own.
            for row in rows_of(e):
                rows.append(" ".join(borders(c) for c in row.findall(q("table:table-cell"))))
            widths = []
            for col in e.findall(q("table:table-column")):
                w = prop(col.get(q("table:style-name")), q("style:column-width")) or "?"
                widths.extend([w] * int(col.get(q("table:number-columns-repeated"), "1")))
            out.append("table depth=%d rows=[%s] widths=[%s]" % (depth, " | ".join(rows), " ".join(widths)))
            for child in e:
                walk(child, depth + 1, list_depth, list_style)
            return
        if tag == q("text:list"):
            name = e.get(q("text:style-name")) or list_style
            for child in e:
                walk(child, depth, list_depth + 1, name)
            return
        if tag == q("text:list-item"):
            label = lists.get(list_style, {}).get(list_depth, "?")
            first = e.find(q("text:p")) if e.find(q("text:p")) is not None else e.find(q("text:h"))
            if first is not None:
                out.append("item level=%d label=%s text=%s" % (list_depth, label, text_of(first)[:40]))
        elif tag.startswith("{%s}" % NS["text"]):
            local = tag.split("}")[1]
            if local not in NOT_FIELDS:
                out.append("field %s %s" % (local, text_of(e)))
                return
            if local == "span":
                st = e.get(q("text:style-name"))
                pos = prop(st, q("style:text-position"))
                if pos and not pos.startswith("0%"):
                    kind = "super" if pos.startswith("super") or not pos.startswith("-") and not pos.startswith("sub") else "sub"
                    out.append("span %s %s" % (kind, text_of(e)))
                if prop(st, q("text:display")) == "none":
                    out.append("span hidden %s" % text_of(e))
        for child in e:
            walk(child, depth, list_depth, list_style)

    def rows_of(table):
        for child in table:
            if child.tag == q("table:table-row"):
                yield child
            elif child.tag in (q("table:table-header-rows"), q("table:table-rows"), q("table:table-row-group")):
                yield from rows_of(child)

    walk(body, 0, 0, None)
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
