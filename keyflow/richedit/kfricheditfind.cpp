// Find and replace in the Keyflow rich edit: the search messages, the find
// and replace dialogs and the search step they share. A search that reaches
// the end wraps once to the start and stops where it began.
#include <algorithm>

#include "keyflow/common/KFIntl.h"
#include "keyflow/richedit/kfrichedit.h"
#include "platform/vcl/Dialogs.h"

namespace {

TSearchTypes SearchTypesOf(TFindOptions options) {
  TSearchTypes types;
  if (options.Contains(frMatchCase)) types.Include(stMatchCase);
  if (options.Contains(frWholeWord)) types.Include(stWholeWord);
  return types;
}

WPARAM FindFlagsOf(TSearchTypes options) {
  WPARAM flags = 0;
  if (options.Contains(stWholeWord)) flags |= FR_WHOLEWORD;
  if (options.Contains(stMatchCase)) flags |= FR_MATCHCASE;
  return flags;
}

// The find and replace dialogs speak German: so does their message, unless
// the program set a text of its own.
String NoMoreMatchesText() {
  TkfIntl* intl = kfGlobalIntl();
  const String set = intl ? intl->GetUserMessages()->LocateNoMoreMatches : String();
  if (set.empty() || set == u"No more matches found") return u"Keine weiteren Treffer gefunden";
  return set;
}

}  // namespace

int TkfCustomRichEdit::FindText(const String& SearchStr, int StartPos, int Length, TSearchTypes Options) {
  FINDTEXTW find;
  find.chrg = CHARRANGE{StartPos, StartPos + Length};
  find.lpstrText = SearchStr.c_str();
  return static_cast<int>(
      SendMessage(GetHandle(), EM_FINDTEXTW, FR_DOWN | FindFlagsOf(Options), reinterpret_cast<LPARAM>(&find)));
}

int TkfCustomRichEdit::FindTextBefore(const String& SearchStr, int StartPos, int Length, TSearchTypes Options) {
  FINDTEXTW find;
  find.chrg = CHARRANGE{StartPos, StartPos + Length};
  find.lpstrText = SearchStr.c_str();
  // Without FR_DOWN the search runs backwards; the window procedure must not add it.
  Patch[kfrpNoFindDown] = true;
  struct Restore {
    Variant& patch;
    ~Restore() { patch = false; }
  } restore{Patch[kfrpNoFindDown]};
  return static_cast<int>(
      SendMessage(GetHandle(), EM_FINDTEXTW, FindFlagsOf(Options), reinterpret_cast<LPARAM>(&find)));
}

void TkfCustomRichEdit::OpenFindDialog(TFindDialog* Dialog) {
  if (!Dialog) return;
  const String selected = GetSelText();
  const bool usable = !selected.empty() && selected.find_first_of(u"\r\n") == String::npos;
  Dialog->SetFindText(usable ? selected : LastSearchText);
  InResetToStart = false;
  StartingFindPos = GetSelStart();
  OrigHideSelection = GetHideSelection();
  SetHideSelection(false);
  Dialog->Execute();
}

void TkfCustomRichEdit::ExecuteFindDialog() { OpenFindDialog(FindDialog1); }

void TkfCustomRichEdit::ExecuteReplaceDialog() { OpenFindDialog(ReplaceDialog1); }

void TkfCustomRichEdit::FindNextMatch() {
  if (FindDialog1) FindStep(FindDialog1, false, String());
}

void TkfCustomRichEdit::FindReplace() {
  if (ReplaceDialog1) FindStep(ReplaceDialog1, true, ReplaceDialog1->GetReplaceText());
}

void TkfCustomRichEdit::FindStep(TFindDialog* Dialog, bool Replace, const String& ReplaceText) {
  const String what = Dialog->GetFindText();
  const int found = static_cast<int>(what.size());
  if (Replace && Dialog->GetOptions().Contains(frReplaceAll)) {
    // One pass over the whole text: a match selected when the dialog opened
    // is replaced once like any other, and the text replacements bring is
    // never searched again.
    ReplaceAllText(what, ReplaceText, SearchTypesOf(Dialog->GetOptions()));
    MessageDlg(NoMoreMatchesText(), mtInformation, TMsgDlgButtons{mbOK});
    StartingFindPos = GetSelStart();
    InResetToStart = false;
    return;
  }
  do {
    const TSearchTypes types = SearchTypesOf(Dialog->GetOptions());
    const int length = GetTextLen();
    bool replaced = false;
    if (Replace) {
      const int p = FindText(what, GetSelStart(), length, types);
      if (p == GetSelStart() && static_cast<int>(GetSelText().size()) == found) {
        if (InResetToStart) StartingFindPos += static_cast<int>(ReplaceText.size()) - found;
        SetSelText(ReplaceText);
        SetSelStart(p + static_cast<int>(ReplaceText.size()));
        replaced = true;
      }
    }
    // After a replacement the caret already stands behind it, and a bare
    // caret stands before the text still to search: a match may begin right
    // there. Otherwise the selected match is stepped over.
    int p = FindText(what, GetSelStart() + (replaced || GetSelLength() == 0 ? 0 : 1), length, types);
    if (InResetToStart && p > StartingFindPos) p = -1;
    if (!InResetToStart && p < 0 && GetSelStart() > 0) {
      p = FindText(what, 0, length, types);
      if (p > StartingFindPos) p = -1;
      InResetToStart = true;
    }
    if (p < 0) {
      MessageDlg(NoMoreMatchesText(), mtInformation, TMsgDlgButtons{mbOK});
      StartingFindPos = GetSelStart();
      InResetToStart = false;
      return;
    }
    SetSelStart(p);
    SetSelLength(found);
  } while (Dialog->GetOptions().Contains(frReplaceAll));
}

bool TkfCustomRichEdit::FindReplaceText(const String& SearchText, const String& ReplaceText,
                                        TSearchTypes SearchTypes) {
  const int p = FindText(SearchText, GetSelStart(), GetTextLen(), SearchTypes);
  if (p < 0) return false;
  SetSelStart(p);
  SetSelLength(static_cast<int>(SearchText.size()));
  SetSelText(ReplaceText);
  SetSelStart(p + static_cast<int>(ReplaceText.size()));
  return true;
}

int TkfCustomRichEdit::ReplaceAllText(const String& SearchText, const String& ReplaceText, TSearchTypes SearchTypes) {
  REPLACEALLW replace;
  replace.chrg = CHARRANGE{0, -1};
  replace.lpstrFind = SearchText.c_str();
  replace.lpstrReplace = ReplaceText.c_str();
  return static_cast<int>(
      SendMessage(GetHandle(), EM_REPLACEALLW, FindFlagsOf(SearchTypes), reinterpret_cast<LPARAM>(&replace)));
}

// ---- dialog events

void TkfCustomRichEdit::FindHandler(TObject* Sender) {
  auto* dialog = dynamic_cast<TFindDialog*>(Sender);
  if (!dialog) return;
  LastSearchText = dialog->GetFindText();
  if (FindDialog1) FindDialog1->SetFindText(LastSearchText);
  // "Find Next" searches with the options of the dialog it was pressed in.
  FindStep(dialog, false, String());
}

void TkfCustomRichEdit::ReplaceHandler(TObject* Sender) {
  if (!ReplaceDialog1) return;
  LastSearchText = ReplaceDialog1->GetFindText();
  FindReplace();
}

void TkfCustomRichEdit::CloseHandler(TObject* Sender) { SetHideSelection(OrigHideSelection); }
