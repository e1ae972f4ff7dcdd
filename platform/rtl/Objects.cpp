/*
 * Implements the lookups over the class metadata chain and the default copy protocol, in which
 * Assign passes control to the source's AssignTo and, if neither side overrides its part, ends in
 * EConvertError.
 */
#include "platform/rtl/Objects.h"

#include "platform/rtl/Exceptions.h"

namespace {

// Folds only A to Z, so other bytes, such as those of UTF-8 sequences, must match exactly.
bool SameNameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool TClassInfo::InheritsFrom(TClass other) const {
  // Comparing addresses suffices because each StaticClass holds one static info; a null `other`
  // answers false.
  for (TClass c = this; c; c = c->parent)
    if (c == other) return true;
  return false;
}

bool TClassInfo::InheritsFrom(std::string_view className) const {
  for (TClass c = this; c; c = c->parent)
    if (SameNameIgnoringAsciiCase(c->name, className)) return true;
  return false;
}

String TClassInfo::ClassName() const { return Utf8ToString(name); }

TClass TObject::StaticClass() {
  static const TClassInfo info{"TObject", nullptr, nullptr};
  return &info;
}

ORV_CLASS_IMPL(TPersistent, TObject)

void TPersistent::Assign(const TPersistent* source) {
  if (source) {
    source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

// The roles swap here: `dest` raises the error, so the message names this object as the source.
void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
  const String sourceName = source ? source->ClassName() : String(u"nil");
  throw EConvertError(sourceName + u" kann nicht zu " + ClassName() + u" zugewiesen werden");
}

String TPersistent::GetNamePath() const {
  TPersistent* owner = GetOwner();
  String path = owner ? owner->GetNamePath() : String();
  // An owner's non-empty path is returned unchanged, without this object's own name.
  return path.empty() ? ClassName() : path;
}
