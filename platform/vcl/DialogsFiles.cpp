// The open, save and folder dialogs: modal forms that list the file system
// (folders first, then the files the chosen filter lets through).
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/DialogsInternal.h"
#include "platform/vcl/StdCtrls.h"

namespace fs = std::filesystem;

// Runs the open, save and folder dialogs on top of TBrowseForm. TOpenDialog::Execute and
// RunFolderDialog follow the same path: build the form, set what it may list, fill it with a
// starting folder and show it modally. Each has a local accept that turns the typed or selected
// entry into a path, checks it and leaves the result in a local variable; a click on OK closes the
// form once accept returns true. The dialog's fields, or the caller's Directory, are written after
// that, so cancelling leaves them as they were. ListFolder and MatchesAny gather and filter the
// names of one folder.
ORV_ENUM_TYPEINFO(TOpenOption, u"ofReadOnly", u"ofOverwritePrompt", u"ofHideReadOnly", u"ofNoChangeDir",
                  u"ofShowHelp", u"ofNoValidate", u"ofAllowMultiSelect", u"ofExtensionDifferent", u"ofPathMustExist",
                  u"ofFileMustExist", u"ofCreatePrompt", u"ofShareAware", u"ofNoReadOnlyReturn", u"ofNoTestFileCreate",
                  u"ofNoNetworkButton", u"ofNoLongNames", u"ofOldStyleDialog", u"ofNoDereferenceLinks",
                  u"ofEnableIncludeNotify", u"ofEnableSizing", u"ofDontAddToRecent", u"ofForceShowHidden")
ORV_SET_TYPEINFO(TOpenOptions, TOpenOption)


namespace orv::detail {

namespace {
bool MatchesMask(const String& name, const String& mask) {
  // '*' any run, '?' one character; case-insensitive as file names are on the platform.
  const String n = AnsiUpperCase(name);
  const String m = AnsiUpperCase(mask);
  // star is the position of the last '*' met in the mask, mark the place in the name up to which
  // that '*' has swallowed characters. "a.ini" against "*.ini": the '*' first takes nothing, '.'
  // fails against 'A', so the '*' takes one character and ".INI" then matches to the end.
  std::size_t ni = 0, mi = 0, star = String::npos, mark = 0;
  while (ni < n.size()) {
    if (mi < m.size() && (m[mi] == u'?' || m[mi] == n[ni])) {
      ++ni;
      ++mi;
    } else if (mi < m.size() && m[mi] == u'*') {
      star = mi++;
      mark = ni;
    } else if (star != String::npos) {
      // On a mismatch the last '*' takes one more character and matching resumes just behind it.
      // Going back to an earlier '*' is not needed, as the later one can absorb whatever that
      // would gain.
      mi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == u'*') ++mi;
  // The name is used up here, so the mask may have nothing but '*' left: "a" fits "a*" but not
  // "a?".
  return mi == m.size();
}
}  // namespace

// Tries the masks of a list such as "*.ini; *.txt" one by one, ignoring blanks around them. Empty
// pieces are skipped, so an empty list matches no name at all.
bool MatchesAny(const String& name, const String& masks) {
  std::size_t start = 0;
  while (start <= masks.size()) {
    std::size_t end = masks.find(u';', start);
    if (end == String::npos) end = masks.size();
    const String mask = Trim(masks.substr(start, end - start));
    // "*.*" lets every name through, even "README", which MatchesMask would refuse for want of a
    // dot.
    if (!mask.empty() && (mask == u"*.*" || MatchesMask(name, mask))) return true;
    // After the last mask end equals the size of the list, so start moves past it and the loop
    // ends.
    start = end + 1;
  }
  return false;
}

String JoinPath(const String& dir, const String& name) { return IncludeTrailingPathDelimiter(dir) + name; }

// "/srv/data/" gives "/srv", and "/srv" gives "/". The root is its own parent, so a caller that
// climbs upwards has to stop at "/" itself.
String ParentOf(const String& dir) {
  const String d = ExcludeTrailingPathDelimiter(dir);
  const auto slash = d.rfind(u'/');
  if (slash == String::npos || slash == 0) return u"/";
  return d.substr(0, slash);
}

// Appends to both vectors and then sorts them whole, so the caller should pass them empty. The
// masks apply to files; folders are listed whatever their name, or the user could not walk through
// them.
void ListFolder(const String& dir, const String& masks, bool withFiles, std::vector<String>& folders,
                std::vector<String>& files) {
  std::error_code ec;
  // The error_code forms keep the iterator from throwing. A folder that can't be opened yields no
  // entries, and an error on the way ends the loop with what was found so far.
  for (fs::directory_iterator it(StringToUtf8(dir), ec), end; !ec && it != end; it.increment(ec)) {
    const String name = Utf8ToString(it->path().filename().string());
    if (name.empty() || name[0] == u'.') continue;
    // A separate code, so that one entry whose type can't be read does not end the whole listing.
    // is_directory returns false for it, and it is treated as a file.
    std::error_code ec2;
    if (it->is_directory(ec2)) folders.push_back(name);
    else if (withFiles && MatchesAny(name, masks)) files.push_back(name);
  }
  auto byName = [](const String& a, const String& b) { return AnsiCompareText(a, b) < 0; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
}

}  // namespace orv::detail

using namespace orv::detail;

namespace {

constexpr int kMargin = kBrowseMargin;
constexpr int kFormWidth = kBrowseFormWidth;
constexpr int kListHeight = kBrowseListHeight;
constexpr int kRowHeight = kBrowseRowHeight;
constexpr int kButtonWidth = kBrowseButtonWidth;
constexpr int kButtonHeight = kBrowseButtonHeight;
// The labels in front of the name and type fields.
constexpr int kLabelWidth = 80;

constexpr const Char* kFileNotFound =
    u"%s\nDatei nicht gefunden.\nÜberprüfen Sie den Dateinamen, und wiederholen Sie den Vorgang.";
constexpr const Char* kPathNotFound =
    u"%s\nPfad nicht gefunden.\nÜberprüfen Sie den Pfad, und wiederholen Sie den Vorgang.";
constexpr const Char* kReplaceFile = u"%s ist bereits vorhanden.\nMöchten Sie die Datei ersetzen?";
constexpr const Char* kCreateFile = u"%s ist nicht vorhanden.\nMöchten Sie die Datei erstellen?";
constexpr const Char* kCreateFolder = u"Das Verzeichnis %s ist nicht vorhanden. Soll es erstellt werden?";

// The filter's pairs of description and masks: "Ini-Dateien|*.ini|Alle|*.*".
std::vector<std::pair<String, String>> ParseFilter(const String& filter) {
  // "Ini-Dateien|*.ini|Alle|*.*" splits into four parts and gives two pairs. An empty filter gives
  // none, and Execute then lists with "*".
  std::vector<std::pair<String, String>> pairs;
  std::vector<String> parts;
  std::size_t start = 0;
  while (start <= filter.size() && !filter.empty()) {
    std::size_t end = filter.find(u'|', start);
    if (end == String::npos) end = filter.size();
    parts.push_back(filter.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
  // A single piece left over serves as both description and mask, so the filter "*.txt" works by
  // itself. The empty piece behind a closing '|' is dropped.
  if (parts.size() % 2 == 1 && !parts.back().empty()) pairs.emplace_back(parts.back(), parts.back());
  return pairs;
}

}  // namespace

// ---- TOpenDialog --------------------------------------------------------------------------

ORV_CLASS_IMPL_PUBLISHED(TCommonDialog, TComponent) {
  p.Event("OnClose", &TCommonDialog::OnClose).Event("OnShow", &TCommonDialog::OnShow);
}

ORV_COMPONENT_IMPL_PUBLISHED(TOpenDialog, TCommonDialog) {
  p.Str("Title", &TOpenDialog::GetTitle, &TOpenDialog::SetTitle);
  p.Set("Options", &TOpenDialog::GetOptions, &TOpenDialog::SetOptions, TOpenOptions{ofHideReadOnly, ofEnableSizing});
  p.Str("InitialDir", &TOpenDialog::GetInitialDir, &TOpenDialog::SetInitialDir);
  p.Str("FileName", &TOpenDialog::GetFileName, &TOpenDialog::SetFileName);
  p.Str("Filter", &TOpenDialog::GetFilter, &TOpenDialog::SetFilter);
  p.Int("FilterIndex", &TOpenDialog::GetFilterIndex, &TOpenDialog::SetFilterIndex, 1);
  p.Str("DefaultExt", &TOpenDialog::GetDefaultExt, &TOpenDialog::SetDefaultExt);
}
// Registers no properties of its own; saving differs from opening inside TOpenDialog::Execute,
// which asks IsSaveDialog.
ORV_COMPONENT_IMPL(TSaveDialog, TOpenDialog)

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFiles(std::make_unique<TStringList>()) {}
TOpenDialog::~TOpenDialog() = default;

// The list stays the property of the dialog, and the next Execute that ends with OK clears and
// refills it. A caller that needs the names longer has to copy them.
TStrings* TOpenDialog::GetFiles() const { return FFiles.get(); }

// Returns true if the user confirmed names that passed the checks. FFiles, FFileName and
// FFilterIndex change in that case alone.
bool TOpenDialog::Execute() {
  const bool save = IsSaveDialog();
  TBrowseForm browse;
  browse.Build(FTitle.empty() ? String(save ? u"Speichern unter" : u"Öffnen") : FTitle, kMargin + kRowHeight);
  // Takes over the form that Build created, so it is freed on each way out. The handlers below
  // capture locals by reference, which works because the form does not outlive this call.
  std::unique_ptr<TForm> owner(browse.Form);
  TForm* form = browse.Form;
  browse.List->SetMultiSelect(FOptions.Contains(ofAllowMultiSelect));

  const int rowName = kMargin + kRowHeight + kListHeight + kMargin;
  const int rowType = rowName + kRowHeight + 4;
  const int fieldLeft = kMargin + kLabelWidth;
  // Ends the fields one margin before the button column at buttonLeft.
  const int fieldWidth = kFormWidth - fieldLeft - kMargin - kButtonWidth - kMargin;
  auto* nameLabel = CreateComponent<TLabel>(form);
  nameLabel->SetParent(form);
  nameLabel->SetCaption(u"Datei&name:");
  nameLabel->SetBounds(kMargin, rowName + 3, kLabelWidth, 17);
  auto* nameEdit = CreateComponent<TEdit>(form);
  nameEdit->SetName(u"FileNameEdit");
  nameEdit->SetParent(form);
  nameEdit->SetBounds(fieldLeft, rowName, fieldWidth, 21);
  nameLabel->SetFocusControl(nameEdit);
  auto* typeLabel = CreateComponent<TLabel>(form);
  typeLabel->SetParent(form);
  typeLabel->SetCaption(u"Datei&typ:");
  typeLabel->SetBounds(kMargin, rowType + 3, kLabelWidth, 17);
  auto* typeCombo = CreateComponent<TComboBox>(form);
  typeCombo->SetName(u"FilterCombo");
  typeCombo->SetParent(form);
  typeCombo->SetStyle(csDropDownList);
  typeCombo->SetBounds(fieldLeft, rowType, fieldWidth, 21);
  typeLabel->SetFocusControl(typeCombo);
  const auto filters = ParseFilter(FFilter);
  for (const auto& f : filters) typeCombo->GetItems()->Add(f.first);
  const int buttonLeft = kFormWidth - kMargin - kButtonWidth;
  // mrNone keeps the click from closing the form by itself: the OnClick handler below sets mrOk
  // after accept has agreed. The cancel button needs no check and carries its result directly.
  TButton* okButton = browse.AddButton(u"OKButton", save ? u"&Speichern" : u"Ö&ffnen", buttonLeft, rowName, mrNone);
  okButton->SetDefault(true);
  TButton* cancelButton = browse.AddButton(u"CancelButton", u"Abbrechen", buttonLeft, rowType, mrCancel);
  cancelButton->SetCancel(true);
  browse.Place(rowType + kRowHeight + kMargin);

  auto applyFilter = [&] {
    const int index = typeCombo->GetItemIndex();
    browse.Masks = index >= 0 && index < static_cast<int>(filters.size()) ? filters[static_cast<std::size_t>(index)].second
                                                                          : String(u"*");
  };
  // FFilterIndex counts from 1, the combo box from 0. With two filters, 0 selects the first and 5
  // the second. The test for an empty list is needed because std::clamp requires that the upper
  // bound is not below the lower one.
  if (!filters.empty()) typeCombo->SetItemIndex(std::clamp(FFilterIndex - 1, 0, static_cast<int>(filters.size()) - 1));
  // Has to come before the first Fill, so that the list opens with the chosen masks.
  applyFilter();

  // The starting folder, as the platform chooses it: the folder that FileName
  // names, else InitialDir, else the current one. So a dialog given a file
  // opens beside it, and OK without a change gives the same file back.
  const String fileDir = ExtractFileDir(FFileName);
  String start = GetCurrentDir();
  if (!fileDir.empty() && DirectoryExists(fileDir))
    start = fileDir;
  else if (!FInitialDir.empty() && DirectoryExists(FInitialDir))
    start = FInitialDir;
  browse.Fill(ExpandFileName(start));
  nameEdit->SetText(ExtractFileName(FFileName));
  nameEdit->SelectAll();
  form->SetActiveControl(nameEdit);

  std::vector<String> chosen;
  // Checks the typed or selected names; false keeps the dialog open.
  auto accept = [&]() -> bool {
    // An earlier try may have passed some names and then failed on a later one; those must not be
    // returned now.
    chosen.clear();
    std::vector<String> names;
    String typed = Trim(nameEdit->GetText());
    // Text in the name field takes precedence over the selection. Folders come first in the list,
    // so starting at FolderCount collects files alone.
    if (typed.empty() && browse.List->GetMultiSelect()) {
      for (int i = browse.FolderCount; i < browse.List->GetCount(); ++i)
        if (browse.List->GetSelected(i)) names.push_back(browse.EntryPath(i));
    } else if (!typed.empty()) {
      // A typed pattern such as "*.log" is a new filter for the current folder, not a file name:
      // the list is refilled and the dialog stays open.
      if (typed.find_first_of(u"*?") != String::npos) {
        browse.Masks = typed;
        browse.Fill(browse.Folder);
        nameEdit->SetText(String());
        return false;
      }
      names.push_back(typed[0] == u'/' ? typed : JoinPath(browse.Folder, typed));
    }
    if (names.empty()) return false;
    for (String path : names) {
      path = ExpandFileName(path);
      // A folder is opened instead of being returned, which lets the user navigate by typing.
      if (DirectoryExists(path)) {
        browse.Fill(path);
        nameEdit->SetText(String());
        return false;
      }
      // With FDefaultExt "txt" or ".txt", "notes" becomes "notes.txt", while "notes.ini" stays as
      // it is. This precedes the checks so that they see the final name.
      if (ExtractFileExt(path).empty() && !FDefaultExt.empty())
        path += FDefaultExt[0] == u'.' ? FDefaultExt : u"." + FDefaultExt;
      const bool exists = FileExists(path);
      // ofNoValidate skips all the messages and questions below, the overwrite prompt included.
      if (!FOptions.Contains(ofNoValidate)) {
        if (FOptions.Contains(ofFileMustExist) && !exists) {
          MessageDlg(Format(kFileNotFound, {path}), mtWarning, TMsgDlgButtons{mbOK});
          return false;
        }
        if ((FOptions.Contains(ofPathMustExist) || FOptions.Contains(ofFileMustExist)) &&
            !DirectoryExists(ExtractFileDir(path))) {
          MessageDlg(Format(kPathNotFound, {ExtractFileDir(path)}), mtWarning, TMsgDlgButtons{mbOK});
          return false;
        }
        if (save && exists && FOptions.Contains(ofOverwritePrompt) &&
            MessageDlg(Format(kReplaceFile, {path}), mtWarning, mbYesNo) != mrYes)
          return false;
        // Whether the file exists decides between this question and the one above, so a name gets
        // at most one of them. Answering no returns to the dialog.
        if (!exists && FOptions.Contains(ofCreatePrompt) &&
            MessageDlg(Format(kCreateFile, {path}), mtConfirmation, mbYesNo) != mrYes)
          return false;
      }
      chosen.push_back(path);
    }
    return true;
  };

  browse.List->OnClick = [&](TObject*) {
    const int index = browse.List->GetItemIndex();
    // With multiple selection the name field is left alone, since any text in it would make accept
    // ignore the selected entries.
    if (index >= browse.FolderCount && !browse.List->GetMultiSelect()) nameEdit->SetText(browse.List->GetItems()->Get(index));
  };
  browse.List->OnDblClick = [&](TObject*) {
    const int index = browse.List->GetItemIndex();
    if (index < 0) return;
    if (browse.IsFolderEntry(index)) {
      browse.Fill(browse.EntryPath(index));
    } else {
      nameEdit->SetText(browse.List->GetItems()->Get(index));
      if (accept()) form->SetModalResult(mrOk);
    }
  };
  typeCombo->OnChange = [&](TObject*) {
    // Also replaces a pattern that was typed into the name field.
    applyFilter();
    browse.Fill(browse.Folder);
  };
  okButton->OnClick = [&](TObject*) {
    if (accept()) form->SetModalResult(mrOk);
  };

  if (OnShow) OnShow(this);
  TModalResult result = ShowDialogModal(form, FTitle, 0);
  // An answer given for the dialog goes through the same checks as a click on OK.
  if (result == mrOk && chosen.empty() && !accept()) result = mrCancel;
  // Runs after cancelling too, and before the results are stored, so FFileName and FFiles still
  // have their old values here.
  if (OnClose) OnClose(this);
  if (result != mrOk) return false;
  FFiles->Clear();
  for (const String& f : chosen) FFiles->Add(f);
  // chosen can't be empty at this point: an mrOk without any accepted name has been turned into
  // mrCancel above.
  FFileName = chosen.front();
  if (!filters.empty()) FFilterIndex = typeCombo->GetItemIndex() + 1;
  return true;
}

// ---- folder dialog ---------------------------------------------------------------------

namespace {

// Serves both SelectDirectory overloads. Directory is the starting folder on entry and is
// overwritten only when the function returns true.
bool RunFolderDialog(const String& Caption, const String& Root, String& Directory, bool AllowCreate, bool PerformCreate,
                     bool Prompt) {
  TBrowseForm browse;
  browse.WithFiles = false;
  browse.Root = Root;
  browse.Build(Caption.empty() ? String(u"Verzeichnis auswählen") : Caption, kMargin + kRowHeight);
  std::unique_ptr<TForm> owner(browse.Form);
  TForm* form = browse.Form;
  const int rowEdit = kMargin + kRowHeight + kListHeight + kMargin;
  TEdit* pathEdit = nullptr;
  int bottom = rowEdit;
  // The path field exists only if new folders may be named; without it pathEdit stays null, and
  // the code below tests for that.
  if (AllowCreate) {
    pathEdit = CreateComponent<TEdit>(form);
    pathEdit->SetName(u"DirEdit");
    pathEdit->SetParent(form);
    pathEdit->SetBounds(kMargin, rowEdit, kFormWidth - 2 * kMargin, 21);
    bottom += kRowHeight + 4;
  }
  TButton* okButton = browse.AddButton(u"OKButton", u"OK", kFormWidth - 2 * (kButtonWidth + kMargin), bottom, mrNone);
  okButton->SetDefault(true);
  browse.AddButton(u"CancelButton", u"Abbrechen", kFormWidth - kButtonWidth - kMargin, bottom, mrCancel)->SetCancel(true);
  browse.Place(bottom + kButtonHeight + kMargin);

  // The dialog opens at Directory, or at the nearest folder above it that
  // exists, as long as that lies below Root; else at Root, else at the
  // current folder.
  const String root = Root.empty() ? String() : ExpandFileName(Root);
  String start = root.empty() ? GetCurrentDir() : root;
  if (!Directory.empty()) {
    String folder = ExpandFileName(Directory);
    while (!DirectoryExists(folder) && folder != u"/") folder = ParentOf(folder);
    // The delimiter keeps siblings out: with the root "/srv/data", the folder "/srv/database" does
    // not start with "/srv/data/" and is not taken as lying below it. The root itself is compared
    // separately.
    const String below = IncludeTrailingPathDelimiter(root);
    if (root.empty() || folder == root || folder.compare(0, below.size(), below) == 0) start = folder;
  }
  browse.Fill(start);
  if (pathEdit) pathEdit->SetText(browse.Folder);

  String result;
  auto accept = [&]() -> bool {
    // Three sources, the later one winning: the folder shown, a folder selected in it, and the
    // text of the path field. A selected parent entry is passed over, so it doesn't return the
    // folder above the one shown.
    String path = browse.Folder;
    const int index = browse.List->GetItemIndex();
    if (index >= 0 && browse.IsFolderEntry(index) && browse.List->GetItems()->Get(index) != kParentEntry)
      path = browse.EntryPath(index);
    if (pathEdit) {
      const String typed = Trim(pathEdit->GetText());
      if (!typed.empty()) path = ExpandFileName(typed[0] == u'/' ? typed : JoinPath(browse.Folder, typed));
    }
    if (!DirectoryExists(path)) {
      // Without PerformCreate a missing folder is refused, unless AllowCreate is set: then its
      // path is returned and nothing is created on disk. With PerformCreate it is created here,
      // after a question if Prompt is set.
      if (!PerformCreate) {
        if (!AllowCreate) return false;
      } else {
        if (Prompt && MessageDlg(Format(kCreateFolder, {path}), mtConfirmation, mbYesNo) != mrYes) return false;
        if (!ForceDirectories(path)) {
          MessageDlg(Format(kPathNotFound, {path}), mtError, TMsgDlgButtons{mbOK});
          return false;
        }
      }
    }
    // The root keeps its delimiter: it is the only name it has.
    result = path == u"/" ? path : ExcludeTrailingPathDelimiter(path);
    return true;
  };
  browse.List->OnDblClick = [&](TObject*) {
    const int index = browse.List->GetItemIndex();
    if (index < 0) return;
    browse.Fill(browse.EntryPath(index));
    // Keeps the field in step with the list; accept would otherwise still take the old path from
    // it.
    if (pathEdit) pathEdit->SetText(browse.Folder);
  };
  okButton->OnClick = [&](TObject*) {
    if (accept()) form->SetModalResult(mrOk);
  };
  TModalResult answer = ShowDialogModal(form, Directory, 0);
  // mrOk can arrive without a click on OK. result is still empty then, so the checks run now, and
  // a refusal counts as cancelling.
  if (answer == mrOk && result.empty() && !accept()) answer = mrCancel;
  if (answer != mrOk) return false;
  Directory = result;
  return true;
}

}  // namespace

// Offers existing folders only: there is no path field, and a missing folder is refused.
bool SelectDirectory(const String& Caption, const String& Root, String& Directory) {
  return RunFolderDialog(Caption, Root, Directory, false, false, false);
}

bool SelectDirectory(String& Directory, TSelectDirOpts Options, int HelpCtx) {
  return RunFolderDialog(String(), String(), Directory, Options.Contains(sdAllowCreate),
                         Options.Contains(sdPerformCreate), Options.Contains(sdPrompt));
}
