#!/usr/bin/python3
# Reads a stored grid layout with configparser, as another program would:
# prints each key of the section, decoded, and its value's items, split at
# the delimiter and decoded; items by U+001F, keys by U+001E.
import configparser
import re
import sys

path, section, delimiter = sys.argv[1:4]
parser = configparser.ConfigParser(interpolation=None)
parser.optionxform = str
parser.read(path, encoding="utf-8-sig")
escape = re.compile(r"\\(\\|u[0-9A-Fa-f]{4})")


def decode(text):
    return escape.sub(lambda m: "\\" if m.group(1) == "\\" else chr(int(m.group(1)[1:], 16)), text)


def split(value):
    items, item, i = [], "", 0
    while i < len(value):
        m = escape.match(value, i)
        if m:
            item += m.group(0)
            i = m.end()
        elif value.startswith(delimiter, i):
            items.append(decode(item))
            item = ""
            i += len(delimiter)
        else:
            item += value[i]
            i += 1
    items.append(decode(item))
    return items


out = ["\x1f".join([decode(key)] + split(value)) for key, value in parser[section].items()]
sys.stdout.buffer.write("\x1e".join(out).encode("utf-8"))
