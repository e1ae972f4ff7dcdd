// The writer's output helpers and the writer list.
#include "klx/text/KLXTextWriter.h"

#include <cstdint>

#include "platform/rtl/Streams.h"
#include "platform/rtl/UnitRegistry.h"

ORV_CLASS_IMPL(TKLXWriter, TObject)

void TKLXWriter::Write(const String& aText) {
  if (!Stream || aText.empty()) return;
  std::string bytes;
  bytes.reserve(aText.size() * 2);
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

using WriterList = std::vector<std::unique_ptr<TKLXTextWriterEntry>>;

WriterList*& WriterListSlot() {
  static WriterList* list = nullptr;
  return list;
}

WriterList& EnsureWriterList() {
  if (!WriterListSlot()) WriterListSlot() = new WriterList;
  return *WriterListSlot();
}

}  // namespace

const std::vector<std::unique_ptr<TKLXTextWriterEntry>>& TextWriterList() { return EnsureWriterList(); }

void RegisterTextWriter(TClass aClass, const std::vector<std::string>& aExtensions) {
  auto entry = std::make_unique<TKLXTextWriterEntry>();
  entry->WriterClass = aClass;
  for (size_t i = 0; i < aExtensions.size(); ++i) {
    if (i > 0) entry->Extensions += ';';
    entry->Extensions += aExtensions[i];
  }
  EnsureWriterList().push_back(std::move(entry));
}

void UnregisterTextWriter(TClass aClass) {
  WriterList& list = EnsureWriterList();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->WriterClass == aClass) {
      list.erase(it);
      return;
    }
  }
}

ORV_UNIT(KLXTextWriter, UnitLevel::KlxText, 15, [] { EnsureWriterList(); }, [] {
  WriterList*& list = WriterListSlot();
  if (!list) return;
  while (!list->empty()) UnregisterTextWriter(list->front()->WriterClass);
  delete list;
  list = nullptr;
});
