// Helpers of the parser tests: UTF-16LE streams and readable views of trees.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "klx/text/KLXParsedText.h"
#include "platform/rtl/Streams.h"

inline std::unique_ptr<TMemoryStream> Utf16Stream(const std::u16string& text) {
  auto stream = std::make_unique<TMemoryStream>();
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

// The tokens a lexer cuts the text into: "[text]" for a text, "<KIND>" for a tag.
inline std::vector<String> LexTokens(TKLXLex& lex, const std::u16string& data) {
  auto s = Utf16Stream(data);
  std::vector<String> out;
  while (true) {
    std::unique_ptr<TKLXToken> t(lex.GetToken(s.get()));
    if (t->TokenType == ttEOF) break;
    const String& text = static_cast<TKLXTextToken*>(t.get())->TokenText;
    out.push_back(t->TokenType == ttTAG ? u"<" + text + u">" : u"[" + text + u"]");
  }
  return out;
}

// The words of a subtree run together.
inline String NodeText(const TKLXBaseText* node) {
  if (auto* text = dynamic_cast<const TKLXText*>(node)) return text->GetText();
  String out;
  if (auto* list = dynamic_cast<const TKLXParsedTextList*>(node))
    for (Integer i = 0; i < list->GetCount(); ++i) out += NodeText(list->GetSubItem(i));
  return out;
}

// The pieces of a paragraph, "|" between them.
inline String Pieces(const TKLXParsedTextList* para) {
  String out;
  for (Integer i = 0; i < para->GetCount(); ++i) {
    if (i > 0) out += u"|";
    out += NodeText(para->GetSubItem(i));
  }
  return out;
}

// A table as lines of cells: ";" between cells, "\n" after each row.
inline String TableText(const TKLXParsedTextList* table) {
  String out;
  for (Integer r = 0; r < table->GetCount(); ++r) {
    auto* row = static_cast<const TKLXParsedTextList*>(table->GetSubItem(r));
    for (Integer c = 0; c < row->GetCount(); ++c) {
      if (c > 0) out += u";";
      out += NodeText(row->GetSubItem(c));
    }
    out += u"\n";
  }
  return out;
}

inline std::string Utf8(const String& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Runs a shell command and answers its standard output; false when it fails.
inline bool RunCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  return pclose(p) == 0;
}
