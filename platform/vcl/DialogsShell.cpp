// The shell's folder browser on the shared folder list form: the callback's
// notifications, the messages it sends back, the edit box with validation.
#include "platform/vcl/DialogsShell.h"

#include <algorithm>
#include <memory>

#include "platform/os/SysInfo.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/DialogsInternal.h"

#include "platform/vcl/DialogsShellItems.h"

using namespace orv::detail;

namespace {

constexpr const Char* kBrowseCaption = u"Ordner suchen";

void CopyToBuffer(const String& text, Char* buffer) {
  const std::size_t n = std::min<std::size_t>(text.size(), MAX_PATH - 1);
  std::copy_n(text.c_str(), n, buffer);
  buffer[n] = 0;
}

}  // namespace

PIDLIST_ABSOLUTE ILCreateFromPathW(const Char* path) {
  if (!path || !*path) return nullptr;
  const String full = ExpandFileName(path);
  if (!DirectoryExists(full) && !FileExists(full)) return nullptr;
  return new ITEMIDLIST{ExcludeTrailingPathDelimiter(full).empty() ? String(u"/") : ExcludeTrailingPathDelimiter(full)};
}

void ILFree(PIDLIST_ABSOLUTE pidl) { delete pidl; }

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, Char* path) {
  if (!path) return FALSE;
  path[0] = 0;
  if (!pidl) return FALSE;
  CopyToBuffer(pidl->path, path);
  return TRUE;
}

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* bi) {
  if (!bi) return nullptr;
  TBrowseForm browse;
  browse.WithFiles = (bi->ulFlags & BIF_BROWSEINCLUDEFILES) != 0;
  browse.Root = bi->pidlRoot ? bi->pidlRoot->path : String();
  const int titleHeight = bi->lpszTitle ? kBrowseRowHeight : 0;
  browse.Build(kBrowseCaption, kBrowseMargin + kBrowseRowHeight + titleHeight);
  std::unique_ptr<TForm> owner(browse.Form);
  TForm* form = browse.Form;
  int y = kBrowseMargin + kBrowseRowHeight;
  if (bi->lpszTitle) {
    auto* title = CreateComponent<TLabel>(form);
    title->SetName(u"TitleLabel");
    title->SetParent(form);
    title->SetShowAccelChar(false);
    title->SetCaption(bi->lpszTitle);
    title->SetBounds(kBrowseMargin, y, kBrowseFormWidth - 2 * kBrowseMargin, 17);
  }
  y += titleHeight + kBrowseListHeight + kBrowseMargin;
  TLabel* status = nullptr;
  if (bi->ulFlags & BIF_STATUSTEXT) {
    status = CreateComponent<TLabel>(form);
    status->SetName(u"StatusLabel");
    status->SetParent(form);
    status->SetShowAccelChar(false);
    status->SetBounds(kBrowseMargin, y, kBrowseFormWidth - 2 * kBrowseMargin, 17);
    y += kBrowseRowHeight;
  }
  TEdit* edit = nullptr;
  if (bi->ulFlags & BIF_EDITBOX) {
    edit = CreateComponent<TEdit>(form);
    edit->SetName(u"DirEdit");
    edit->SetParent(form);
    edit->SetBounds(kBrowseMargin, y, kBrowseFormWidth - 2 * kBrowseMargin, 21);
    y += kBrowseRowHeight + 4;
  }
  TButton* ok = browse.AddButton(u"OKButton", u"OK", kBrowseFormWidth - 2 * (kBrowseButtonWidth + kBrowseMargin), y,
                                 mrNone);
  ok->SetDefault(true);
  browse.AddButton(u"CancelButton", u"Abbrechen", kBrowseFormWidth - kBrowseButtonWidth - kBrowseMargin, y, mrCancel)
      ->SetCancel(true);
  browse.Place(y + kBrowseButtonHeight + kBrowseMargin);

  HWND dialog = form->GetHandle();
  auto notify = [&](UINT msg, LPARAM lParam) { return bi->lpfn ? bi->lpfn(dialog, msg, lParam, bi->lParam) : 0; };
  // The selected item: the highlighted entry, else the folder shown.
  auto selection = [&]() -> String {
    const int index = browse.List->GetItemIndex();
    if (index >= 0 && browse.List->GetItems()->Get(index) != kParentEntry) return browse.EntryPath(index);
    return browse.Folder;
  };
  auto selectionChanged = [&] {
    const String path = selection();
    if (edit) edit->SetText(ExtractFileName(path).empty() ? path : ExtractFileName(path));
    ITEMIDLIST item{path};
    notify(BFFM_SELCHANGED, reinterpret_cast<LPARAM>(&item));
  };
  auto go = [&](const String& folder) {
    browse.Fill(folder);
    selectionChanged();
  };

  // The messages the callback sends to the dialog.
  const TWndMethod inherited = form->GetWindowProc();
  form->SetWindowProc([&](TMessage& M) {
    switch (M.Msg) {
      case BFFM_ENABLEOK: ok->SetEnabled(M.LParam != 0); return;
      case BFFM_SETSTATUSTEXTW:
        if (status && M.LParam) status->SetCaption(reinterpret_cast<const Char*>(M.LParam));
        return;
      case BFFM_SETSELECTIONW: {
        const String path = M.WParam ? String(M.LParam ? reinterpret_cast<const Char*>(M.LParam) : u"")
                                     : (M.LParam ? reinterpret_cast<const ITEMIDLIST*>(M.LParam)->path : String());
        if (DirectoryExists(path)) go(path);
        else if (FileExists(path)) {
          browse.Fill(ExtractFileDir(path));
          browse.List->SetItemIndex(browse.List->GetItems()->IndexOf(ExtractFileName(path)));
          selectionChanged();
        }
        return;
      }
      default: inherited(M); return;
    }
  });

  String start = browse.Root.empty() ? GetCurrentDir() : browse.Root;
  browse.Fill(start);
  String chosen;
  browse.List->OnClick = [&](TObject*) { selectionChanged(); };
  browse.List->OnDblClick = [&](TObject*) {
    const int index = browse.List->GetItemIndex();
    if (index >= 0 && browse.IsFolderEntry(index)) go(browse.EntryPath(index));
  };
  // OK takes the selection, or the typed name; a typed name that is no folder asks the callback.
  auto accept = [&]() -> int {
    String path = selection();
    if (edit) {
      const String typed = Trim(edit->GetText());
      if (!typed.empty() && typed != ExtractFileName(path) && typed != path) {
        const String full = ExpandFileName(typed[0] == u'/' ? typed : JoinPath(browse.Folder, typed));
        if (!DirectoryExists(full) && (bi->ulFlags & BIF_VALIDATE)) {
          const String text = typed;
          return notify(BFFM_VALIDATEFAILEDW, reinterpret_cast<LPARAM>(text.c_str())) ? 0 : -1;
        }
        path = full;
      }
    }
    chosen = path;
    return 1;
  };
  bool refused = false;
  ok->OnClick = [&](TObject*) {
    const int r = accept();
    if (r == 0) return;  // the callback keeps the dialog open
    refused = r < 0;
    form->SetModalResult(mrOk);
  };
  notify(BFFM_INITIALIZED, 0);
  TModalResult result = ShowDialogModal(form, bi->lpszTitle ? String(bi->lpszTitle) : String(), bi->ulFlags);
  if (result == mrOk && chosen.empty() && !refused) {
    const int r = accept();
    if (r <= 0) result = mrCancel;
  }
  form->SetWindowProc(inherited);
  if (result != mrOk || refused || chosen.empty()) return nullptr;
  if (bi->pszDisplayName) CopyToBuffer(ExtractFileName(chosen).empty() ? chosen : ExtractFileName(chosen), bi->pszDisplayName);
  return new ITEMIDLIST{chosen};
}
