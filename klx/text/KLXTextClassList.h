// The process-wide lists of the engine that map file extensions to classes
// (parsers, writers): filled by the units at start-up, emptied at shutdown.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Objects.h"

// Entry has a TClass field (named by ClassField) and a std::string Extensions.
template <typename Entry, TClass Entry::*ClassField>
class TKLXClassList {
 public:
  using Items = std::vector<std::unique_ptr<Entry>>;

  Items& GetItems() {
    if (!FItems) FItems = std::make_unique<Items>();
    return *FItems;
  }

  // Appends an entry for the class with the extensions joined by ";".
  Entry& Append(TClass aClass, const std::vector<std::string>& aExtensions) {
    auto entry = std::make_unique<Entry>();
    entry.get()->*ClassField = aClass;
    for (size_t i = 0; i < aExtensions.size(); ++i) {
      if (i > 0) entry->Extensions += ';';
      entry->Extensions += aExtensions[i];
    }
    GetItems().push_back(std::move(entry));
    return *GetItems().back();
  }

  // Removes the first entry of the class; nothing when there is none.
  void Remove(TClass aClass) {
    Items& items = GetItems();
    for (auto it = items.begin(); it != items.end(); ++it) {
      if ((*it).get()->*ClassField == aClass) {
        items.erase(it);
        return;
      }
    }
  }

  // Removes the entries first to last and drops the list.
  void Free() {
    if (!FItems) return;
    while (!FItems->empty()) Remove(FItems->front().get()->*ClassField);
    FItems.reset();
  }

 private:
  std::unique_ptr<Items> FItems;
};
