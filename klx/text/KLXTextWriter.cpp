// The writer's output helpers and the writer list.
#include "klx/text/KLXTextWriter.h"

#include "klx/text/KLXTextClassList.h"

#include <cstdint>

#include "platform/rtl/Streams.h"
#include "platform/rtl/UnitRegistry.h"

// Turns the text of a concrete writer into bytes on its stream, and keeps the process-wide list of
// writer classes. The line and indent helpers all end in Write, which ignores empty text and a nil
// stream. The unit's start-up touches the list and its shutdown frees it.
ORV_CLASS_IMPL(TKLXWriter, TObject)

void TKLXWriter::Write(const String& aText) {
  if (!Stream || aText.empty()) return;
  std::string bytes;
  bytes.reserve(aText.size() * 2);
  // The low byte goes first whatever the machine's byte order: u"A" becomes 41 00.
  for (Char c : aText) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  Stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

void TKLXWriter::Writeln() { Write(Mode == wmUnix ? u"\n" : u"\r\n"); }

void TKLXWriter::Writeln(const String& aText) {
  Write(aText);
  Writeln();
}

void TKLXWriter::WriteIndent() {
  if (FIndent > 0) Write(String(static_cast<size_t>(FIndent), u' '));
}

namespace {

using WriterList = TKLXClassList<TKLXTextWriterEntry, &TKLXTextWriterEntry::WriterClass>;

WriterList& Writers() {
  // Built on the first call, so registering does not depend on static initialisation order.
  static WriterList list;
  return list;
}

}  // namespace

const std::vector<std::unique_ptr<TKLXTextWriterEntry>>& TextWriterList() { return Writers().GetItems(); }

void RegisterTextWriter(TClass aClass, const std::vector<std::string>& aExtensions) {
  Writers().Append(aClass, aExtensions);
}

void UnregisterTextWriter(TClass aClass) { Writers().Remove(aClass); }

ORV_UNIT(KLXTextWriter, UnitLevel::KlxText, 15, [] { Writers().GetItems(); }, [] { Writers().Free(); });
