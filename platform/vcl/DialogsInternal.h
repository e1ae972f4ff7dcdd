// What the dialogs share: the checked OK path, the folder list form of the
// file, folder and shell browse dialogs, and the file-name helpers they use.
#pragma once
#include <functional>
#include <vector>

#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace orv::detail {

// Shows a dialog's form modally between its OnShow and OnClose. OK closes it
// only when `accept` (which warns about what it refuses) agrees; an answer
// given for the dialog goes through the same check. True when accepted.
// A control of a dialog's form, named and placed.
template <class T>
T* Put(TForm* form, const Char* name, int left, int top, int width, int height) {
  auto* c = CreateComponent<T>(form);
  c->SetName(name);
  c->SetParent(form);
  c->SetBounds(left, top, width, height);
  return c;
}

// "OK" (default) and "Abbrechen" (cancel) at the right end of a row at `top`
// of a form `width` wide; the form ends a margin below them and is centred on
// the screen. Returns the OK button.
TButton* PutOkCancel(TForm* form, int width, int top);

bool ShowCheckedDialog(TCommonDialog* dialog, TCustomForm* form, TButton* okButton, const std::function<bool()>& accept);

// Layout of the file and folder forms.
constexpr int kBrowseMargin = 8;
constexpr int kBrowseFormWidth = 440;
constexpr int kBrowseListHeight = 180;
constexpr int kBrowseRowHeight = 24;
constexpr int kBrowseButtonWidth = 75;
constexpr int kBrowseButtonHeight = 25;
constexpr const Char* kParentEntry = u"..";

// Whether a file name matches one of the ";"-separated masks ("*" any run, "?" one character).
bool MatchesAny(const String& name, const String& masks);
String JoinPath(const String& dir, const String& name);
String ParentOf(const String& dir);
// The folders and files of a folder, each group sorted by name; hidden entries left out.
void ListFolder(const String& dir, const String& masks, bool withFiles, std::vector<String>& folders,
                std::vector<String>& files);

// A folder list form shared by the file and the folder dialogs.
struct TBrowseForm {
  TForm* Form = nullptr;
  TLabel* FolderLabel = nullptr;
  TListBox* List = nullptr;
  String Folder;
  String Root;
  String Masks = u"*";
  bool WithFiles = true;
  int FolderCount = 0;  // entries before the files (".." included)

  void Build(const String& caption, int listTop) {
    Form = CreateComponent<TForm>(Application);
    Form->SetBorderStyle(bsDialog);
    Form->SetPosition(poDesigned);
    Form->SetText(caption);
    FolderLabel = CreateComponent<TLabel>(Form);
    FolderLabel->SetName(u"FolderLabel");
    FolderLabel->SetShowAccelChar(false);
    FolderLabel->SetParent(Form);
    FolderLabel->SetBounds(kBrowseMargin, kBrowseMargin, kBrowseFormWidth - 2 * kBrowseMargin, 17);
    List = CreateComponent<TListBox>(Form);
    List->SetName(u"FileList");
    List->SetParent(Form);
    List->SetBounds(kBrowseMargin, listTop, kBrowseFormWidth - 2 * kBrowseMargin, kBrowseListHeight);
  }
  bool IsFolderEntry(int index) const { return index >= 0 && index < FolderCount; }
  // The path of a list entry.
  String EntryPath(int index) const {
    const String name = List->GetItems()->Get(index);
    if (name == kParentEntry) return ParentOf(Folder);
    return JoinPath(Folder, IsFolderEntry(index) ? name.substr(1, name.size() - 2) : name);
  }
  void Fill(const String& folder) {
    Folder = ExcludeTrailingPathDelimiter(folder);
    if (Folder.empty()) Folder.assign(1, u'/');
    FolderLabel->SetCaption(Folder);
    std::vector<String> folders, files;
    ListFolder(Folder, Masks, WithFiles, folders, files);
    TStrings* items = List->GetItems();
    items->BeginUpdate();
    items->Clear();
    const bool atRoot = Folder == u"/" || (!Root.empty() && SameText(Folder, ExcludeTrailingPathDelimiter(Root)));
    if (!atRoot) items->Add(kParentEntry);
    for (const String& f : folders) items->Add(u"[" + f + u"]");
    FolderCount = items->GetCount();
    for (const String& f : files) items->Add(f);
    items->EndUpdate();
    List->SetTopIndex(0);
  }
  void Place(int clientHeight) {
    Form->SetClientWidth(kBrowseFormWidth);
    Form->SetClientHeight(clientHeight);
    const int sw = Screen ? Screen->GetWidth() : kBrowseFormWidth;
    const int sh = Screen ? Screen->GetHeight() : clientHeight;
    Form->SetBounds((sw - Form->GetWidth()) / 2, (sh - Form->GetHeight()) / 2, Form->GetWidth(), Form->GetHeight());
  }
  TButton* AddButton(const String& name, const String& caption, int left, int top, TModalResult result) {
    auto* b = CreateComponent<TButton>(Form);
    b->SetName(name);
    b->SetParent(Form);
    b->SetCaption(caption);
    b->SetBounds(left, top, kBrowseButtonWidth, kBrowseButtonHeight);
    b->SetModalResult(result);
    return b;
  }
};

}  // namespace orv::detail
