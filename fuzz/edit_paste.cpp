// Clipboard text pasted into the edits: the KLX edit and mask edit (each mask
// type), and the Keyflow edit unbound, with a picture mask, with an edit mask,
// bound to a table's text, number and date fields, and the spin edit. The
// first byte picks the edit, the second how the clipboard is filled (as text,
// or as a raw block of either text format), the length limit and the
// selection the paste replaces; the rest is the clipboard's content. Whatever
// is pasted, the edit raises nothing but its own errors, keeps its length
// limit and its selection inside its text, splits no character of a text
// that had none split, and a bound field posts no more than it holds.
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/kfdbspin.h"
#include "klx/edits/KLXCustomMaskEdit.h"
#include "klx/edits/KLXEdit.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kTextSize = 10;  // the NAME field's size
// What an edit holds before the paste; a limit of 8 ends inside its last character.
constexpr char16_t kStartText[] = u"Zażółć 😀";

int LengthLimit(std::uint8_t options) {
  static const int kLimits[] = {0, 6, 8, 12};
  return kLimits[(options >> 4) % 4];
}

struct TScene {
  TForm* Form = nullptr;
  TKLXEdit* Klx = nullptr;
  TKLXCustomMaskEdit* KlxMask = nullptr;
  TkfDBEdit* Plain = nullptr;
  TkfDBEdit* Picture = nullptr;
  TkfDBEdit* EditMask = nullptr;
  TkfDBEdit* Borderless = nullptr;
  TkfDBEdit* Bound = nullptr;
  TkfDBSpinEdit* Spin = nullptr;
  TMemoryDataSet* Data = nullptr;
  TDataSource* Source = nullptr;
};

template <typename T>
T* Put(TForm* form, int top) {
  auto* c = new T(form);
  c->SetParent(form);
  c->SetBounds(10, top, 200, 22);
  return c;
}

TScene& Scene() {
  static TScene scene = [] {
    TScene s;
    s.Form = new TForm(nullptr);
    s.Form->SetBounds(0, 0, 300, 300);
    s.Klx = Put<TKLXEdit>(s.Form, 0);
    s.KlxMask = Put<TKLXCustomMaskEdit>(s.Form, 25);
    s.Plain = Put<TkfDBEdit>(s.Form, 50);
    s.Picture = Put<TkfDBEdit>(s.Form, 75);
    s.Picture->GetPicture()->SetPictureMask(u"{#[#][#]*{[;]#[#][#]}},*{&,@}");
    s.EditMask = Put<TkfDBEdit>(s.Form, 100);
    s.EditMask->SetEditMask(u"!99/99/0000;1;_");
    s.Borderless = Put<TkfDBEdit>(s.Form, 125);
    s.Borderless->SetBorderStyle(bsNone);
    s.Bound = Put<TkfDBEdit>(s.Form, 150);
    s.Spin = Put<TkfDBSpinEdit>(s.Form, 175);
    s.Data = new TMemoryDataSet(nullptr);
    s.Data->FieldDefs().Add(u"NAME", ftString, kTextSize);
    s.Data->FieldDefs().Add(u"QTY", ftInteger);
    s.Data->FieldDefs().Add(u"BORN", ftDate);
    s.Data->FieldDefs().Add(u"AMOUNT", ftFloat);
    s.Data->Open();
    s.Data->Append();
    s.Data->FieldByName(u"NAME")->SetAsString(u"Grüße 😀");
    s.Data->FieldByName(u"QTY")->SetAsInteger(7);
    s.Data->FieldByName(u"BORN")->SetAsDateTime(EncodeDate(1970, 5, 17));
    s.Data->FieldByName(u"AMOUNT")->SetAsFloat(1234.5);
    s.Data->Post();
    s.Source = new TDataSource(nullptr);
    s.Source->SetDataSet(s.Data);
    s.Bound->SetDataSource(s.Source);
    s.Form->Show();
    return s;
  }();
  return scene;
}

bool SplitsCharacter(const String& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 1 == s.size() || s[i + 1] < 0xDC00 || s[i + 1] >= 0xE000) return true;
      ++i;
    } else if (c >= 0xDC00 && c < 0xE000) {
      return true;
    }
  }
  return false;
}

// Fills the clipboard: as text, or as a raw block of the input's bytes, in
// whichever size and termination they come.
void FillClipboard(int how, const std::uint8_t* data, std::size_t size) {
  if (how == 0) {
    SetClipboardText(orv::fuzz::InputText(data, size));
    return;
  }
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block) {
    if (size > 0) std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    SetClipboardData(how == 1 ? CF_UNICODETEXT : CF_TEXT, block);
  }
  CloseClipboard();
}

// Selection to replace: all, the start, the end, or the middle.
void Select(TWinControl* edit, int how, int length) {
  static const int kStarts[] = {0, 0, -1, 2};
  static const int kEnds[] = {-1, 0, -1, 4};
  const int a = kStarts[how] < 0 ? length : std::min(kStarts[how], length);
  const int b = kEnds[how] < 0 ? length : std::min(kEnds[how], length);
  edit->Perform(EM_SETSEL, static_cast<WPARAM>(how == 0 ? 0 : a), how == 0 ? -1 : b);
}

void CheckEdit(const String& before, const String& after, const String& clip, int maxLength, int selStart) {
  if (maxLength > 0 && static_cast<int>(after.size()) > std::max<int>(maxLength, before.size())) std::abort();
  if (selStart < 0 || selStart > static_cast<int>(after.size())) std::abort();
  if (!SplitsCharacter(before) && !SplitsCharacter(clip) && SplitsCharacter(after)) std::abort();
}

int SelStartOf(TWinControl* edit) {
  DWORD start = 0, end = 0;
  edit->Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(start);
}

void PasteKlx(TScene& s, std::uint8_t kind, std::uint8_t options, const String& clip) {
  TKLXCustomEdit* edit = s.Klx;
  if (kind % 2 == 1) {
    s.KlxMask->SetMaskType(static_cast<TKLXMaskType>((kind / 2) % (meDateTime + 1)));
    if (s.KlxMask->GetMaskType() == meMask) s.KlxMask->SetMask((kind / 2) % 3 ? u"!99\\-99" : u"LLL-999-aa");
    edit = s.KlxMask;
  }
  const int maxLength = LengthLimit(options);
  edit->SetMaxLength(maxLength);
  try {
    edit->SetText(kStartText);
  } catch (const Exception&) {
  }
  const String before = edit->GetText();
  if (SplitsCharacter(before)) std::abort();
  Select(edit, (options >> 2) % 4, static_cast<int>(before.size()));
  edit->Perform(WM_PASTE, 0, 0);
  const String after = edit->GetText();
  CheckEdit(before, after, clip, maxLength, SelStartOf(edit));
}

void PasteKeyflow(TScene& s, std::uint8_t kind, std::uint8_t options, const String& clip) {
  static const char16_t* const kFields[] = {u"NAME", u"QTY", u"BORN", u"AMOUNT"};
  TkfDBCustomEdit* edits[] = {s.Plain, s.Picture, s.EditMask, s.Borderless, s.Bound, s.Spin};
  TkfDBCustomEdit* edit = edits[kind % 6];
  int maxLength = 0;
  if (edit == s.Bound) {
    s.Bound->SetDataField(kFields[(kind / 6) % 4]);
    maxLength = s.Bound->GetMaxLength();
  } else if (edit != s.EditMask) {
    maxLength = LengthLimit(options);
    edit->SetMaxLength(maxLength);
    edit->SetText(kStartText);
  }
  edit->SetFocus();
  const String before = edit->GetText();
  Select(edit, (options >> 2) % 4, static_cast<int>(before.size()));
  try {
    edit->Perform(WM_PASTE, 0, 0);
  } catch (const Exception&) {
  }
  const String after = edit->GetText();
  if (edit != s.EditMask) CheckEdit(before, after, clip, maxLength, SelStartOf(edit));
  const bool text = edit == s.Bound && s.Bound->GetDataField() == u"NAME";
  if (edit == s.Bound && s.Data->GetState() == dsEdit) {
    try {
      s.Data->Post();
    } catch (const Exception&) {
      s.Data->Cancel();
    }
    const String stored = s.Data->FieldByName(u"NAME")->GetAsString();
    if (text && (static_cast<int>(stored.size()) > kTextSize || (!SplitsCharacter(clip) && SplitsCharacter(stored))))
      std::abort();
  }
  if (s.Data->GetState() != dsBrowse) s.Data->Cancel();
  s.Form->SetFocus();
}

// Nothing of an input outlives it (texts, undo steps, the clipboard): an
// input that keeps more than it frees makes the fuzzer look for leaks in the
// whole heap.
void Empty(TScene& s) {
  for (TKLXCustomEdit* e : {static_cast<TKLXCustomEdit*>(s.Klx), static_cast<TKLXCustomEdit*>(s.KlxMask)}) {
    e->SetMaxLength(0);
    try {
      e->SetText(String());
    } catch (const Exception&) {
    }
    e->Perform(EM_EMPTYUNDOBUFFER, 0, 0);
  }
  for (TkfDBCustomEdit* e : {static_cast<TkfDBCustomEdit*>(s.Plain), static_cast<TkfDBCustomEdit*>(s.Picture),
                             static_cast<TkfDBCustomEdit*>(s.Borderless), static_cast<TkfDBCustomEdit*>(s.Spin)}) {
    e->SetText(String());
    e->Perform(EM_EMPTYUNDOBUFFER, 0, 0);
  }
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  // The record as it was: a value an input posted is no start of the next.
  if (s.Data->GetState() != dsBrowse) s.Data->Cancel();
  s.Data->Edit();
  s.Data->FieldByName(u"NAME")->SetAsString(u"Grüße 😀");
  s.Data->Post();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  TScene& s = Scene();
  const std::uint8_t kind = data[0], options = data[1];
  FillClipboard(options % 3 == 0 ? 0 : options % 3, data + 2, size - 2);
  const String clip = GetClipboardText();
  if (kind & 0x80)
    PasteKeyflow(s, kind & 0x7F, options, clip);
  else
    PasteKlx(s, kind, options, clip);
  Empty(s);
  return 0;
}
