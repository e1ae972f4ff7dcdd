// The shell's folder browser: a modal form with a tree of folders, filled as
// the user opens it; the callback's notifications, the messages it sends
// back, the edit box with validation.
#include "platform/vcl/DialogsShell.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "platform/os/SysInfo.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/DialogsInternal.h"
#include "platform/vcl/DialogsShellItems.h"
#include "platform/vcl/TreeView.h"

using namespace orv::detail;

namespace {

constexpr const Char* kBrowseCaption = u"Ordner suchen";
constexpr int kTreeHeight = 260;

void CopyToBuffer(const String& text, Char* buffer) {
  const std::size_t n = std::min<std::size_t>(text.size(), MAX_PATH - 1);
  std::copy_n(text.c_str(), n, buffer);
  buffer[n] = 0;
}

String NormalPath(const String& path) {
  const String p = ExcludeTrailingPathDelimiter(path);
  return p.empty() ? String(u"/") : p;
}

// Whether `path` is `folder` or lies below it.
bool IsWithin(const String& path, const String& folder) {
  if (path == folder) return true;
  if (folder == u"/") return !path.empty() && path[0] == u'/';
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == u'/';
}

// The sources of the printers and the network, installed by the program.
IShellPrinterSource*& PrinterSource() {
  static IShellPrinterSource* source = nullptr;
  return source;
}
IShellNetworkSource*& NetworkSource() {
  static IShellNetworkSource* source = nullptr;
  return source;
}

constexpr const Char* kPrintersPlace = u"Drucker";
constexpr const Char* kNetworkPlace = u"Netzwerk";

// The folder tree. Each node's data points at its entry; a folder not yet
// read holds one empty placeholder child, so that it shows its button.
class TFolderTree {
 public:
  enum TKind { kFile, kComputer, kPrinter, kPrinters, kNetwork, kDomain, kShare };
  struct TEntry {
    String Path;  // empty for an item that is no file system object
    String Name;
    bool Folder = false;  // opens: a folder, or a place or network entry with entries below it
    TKind Kind = kFile;
    TShellNetEntry Net;  // a network entry as its source gave it
  };

  TFolderTree(TCustomTreeView* tree, UINT flags) : FTree(tree), FFlags(flags) {}

  TTreeNode* AddTop(const String& text, const String& path, bool folder) { return Add(nullptr, text, path, folder); }
  // A place without a path: this computer, the printers, the network.
  TTreeNode* AddPlace(TKind kind, const String& text) {
    return Add(nullptr, text, String(), kind == kPrinters || kind == kNetwork, kind);
  }
  static const TEntry* EntryOf(const TTreeNode* node) {
    return node ? static_cast<const TEntry*>(node->GetData()) : nullptr;
  }

  // Reads an entry's children the first time it is opened; a place whose
  // source has nothing, or fails, is left without children (and button).
  void Fill(TTreeNode* node) {
    const TEntry* e = EntryOf(node);
    if (!e || !e->Folder || !FFilled.insert(node).second) return;
    FTree->GetItems()->BeginUpdate();
    while (node->Count() > 0) node->Item(0)->Delete();
    if (e->Kind == kFile) {
      std::vector<String> folders, files;
      ListFolder(e->Path, u"*", (FFlags & BIF_BROWSEINCLUDEFILES) != 0, folders, files);
      for (const String& f : folders) Add(node, f, JoinPath(e->Path, f), true);
      for (const String& f : files) Add(node, f, JoinPath(e->Path, f), false);
    } else if (e->Kind == kPrinters) {
      for (const String& printer : Printers()) Add(node, printer, String(), false, kPrinter);
    } else {
      // Browsing waits for the network's answers: the pointer says so meanwhile.
      const TCursor before = Screen ? Screen->GetCursor() : crDefault;
      if (Screen) Screen->SetCursor(crHourGlass);
      const TShellNetEntry parent = e->Net;
      const std::vector<TShellNetEntry> below = NetworkBelow(e->Kind == kNetwork ? nullptr : &parent);
      if (Screen) Screen->SetCursor(before);
      for (const TShellNetEntry& n : below) AddNet(node, n);
    }
    FTree->GetItems()->EndUpdate();
  }

  // Opens the folders down to `path` and answers its node; nullptr when no
  // top node holds it or a step is missing.
  TTreeNode* Reveal(const String& path) {
    const String target = NormalPath(ExpandFileName(path));
    TTreeNode* node = nullptr;
    std::size_t best = 0;
    for (int i = 0; i < FTree->GetItems()->TopCount(); ++i) {
      TTreeNode* top = FTree->GetItems()->Top(i);
      const TEntry* e = EntryOf(top);
      if (e && !e->Path.empty() && IsWithin(target, e->Path) && e->Path.size() >= best) {
        node = top;
        best = e->Path.size();
      }
    }
    while (node && EntryOf(node)->Path != target) {
      Fill(node);
      TTreeNode* next = nullptr;
      for (int i = 0; i < node->Count() && !next; ++i)
        if (const TEntry* c = EntryOf(node->Item(i)); c && !c->Path.empty() && IsWithin(target, c->Path))
          next = node->Item(i);
      node = next;
    }
    if (node)
      for (TTreeNode* p = node->GetParent(); p; p = p->GetParent()) p->SetExpanded(true);
    return node;
  }

  // Whether OK may return the entry. File system folders asked for: only
  // entries with a path. Computers or printers asked for: only those. Else
  // any entry.
  bool Choosable(const TEntry* e) const {
    if (!e) return false;
    if (FFlags & BIF_RETURNONLYFSDIRS) return !e->Path.empty();
    const bool computers = (FFlags & BIF_BROWSEFORCOMPUTER) != 0;
    const bool printers = (FFlags & BIF_BROWSEFORPRINTER) != 0;
    if (computers || printers) return (computers && e->Kind == kComputer) || (printers && e->Kind == kPrinter);
    return true;
  }

 private:
  TTreeNode* Add(TTreeNode* parent, const String& text, const String& path, bool folder, TKind kind = kFile,
                 const TShellNetEntry& net = {}) {
    FEntries.push_back(TEntry{path, text, folder, kind, net});
    TTreeNode* node = FTree->GetItems()->AddChildObject(parent, text, &FEntries.back());
    // The printers and the network are read only when opened.
    if (folder && (kind != kFile || HasEntries(path))) FTree->GetItems()->AddChild(node, String());
    return node;
  }
  void AddNet(TTreeNode* parent, const TShellNetEntry& n) {
    switch (n.Kind) {
      case TShellNetKind::Domain:
        Add(parent, n.Name, String(), !(FFlags & BIF_DONTGOBELOWDOMAIN), kDomain, n);
        return;
      case TShellNetKind::Computer: Add(parent, n.Name, String(), true, kComputer, n); return;
      case TShellNetKind::Share: Add(parent, n.Name, String(), false, kShare, n); return;
    }
  }
  bool HasEntries(const String& path) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(StringToUtf8(path), ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      std::error_code ec2;
      if ((FFlags & BIF_BROWSEINCLUDEFILES) || it->is_directory(ec2)) return true;
    }
    return false;
  }
  // A source that fails leaves its place empty: the dialog goes on with the rest.
  static std::vector<String> Printers() {
    if (!PrinterSource()) return {};
    try {
      return PrinterSource()->Printers();
    } catch (...) {
      return {};
    }
  }
  static std::vector<TShellNetEntry> NetworkBelow(const TShellNetEntry* parent) {
    if (!NetworkSource()) return {};
    try {
      return NetworkSource()->Children(parent);
    } catch (...) {
      return {};
    }
  }

  TCustomTreeView* FTree;
  UINT FFlags;
  std::deque<TEntry> FEntries;
  std::set<TTreeNode*> FFilled;
};

String ComputerName() {
  Char name[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  if (!GetComputerName(name, &size)) return String(u"localhost");
  return String(name);
}

}  // namespace

IShellPrinterSource* SetShellPrinterSource(IShellPrinterSource* source) {
  return std::exchange(PrinterSource(), source);
}

IShellNetworkSource* SetShellNetworkSource(IShellNetworkSource* source) {
  return std::exchange(NetworkSource(), source);
}

PIDLIST_ABSOLUTE ILCreateFromPathW(const Char* path) {
  if (!path || !*path) return nullptr;
  const String full = ExpandFileName(path);
  if (!DirectoryExists(full) && !FileExists(full)) return nullptr;
  return new ITEMIDLIST{NormalPath(full)};
}

void ILFree(PIDLIST_ABSOLUTE pidl) { delete pidl; }

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, Char* path) {
  if (!path) return FALSE;
  path[0] = 0;
  if (!pidl || pidl->path.empty()) return FALSE;
  CopyToBuffer(pidl->path, path);
  return TRUE;
}

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* bi) {
  if (!bi) return nullptr;
  std::unique_ptr<TForm> owner(CreateComponent<TForm>(Application));
  TForm* form = owner.get();
  form->SetBorderStyle(bsDialog);
  form->SetPosition(poDesigned);
  form->SetText(kBrowseCaption);
  const int width = kBrowseFormWidth - 2 * kBrowseMargin;
  int y = kBrowseMargin;
  if (bi->lpszTitle) {
    auto* title = CreateComponent<TLabel>(form);
    title->SetName(u"TitleLabel");
    title->SetParent(form);
    title->SetShowAccelChar(false);
    title->SetCaption(bi->lpszTitle);
    title->SetBounds(kBrowseMargin, y, width, 17);
    y += kBrowseRowHeight;
  }
  auto* view = CreateComponent<TCustomTreeView>(form);
  view->SetName(u"FolderTree");
  view->SetParent(form);
  view->SetReadOnly(true);
  view->SetBounds(kBrowseMargin, y, width, kTreeHeight);
  y += kTreeHeight + kBrowseMargin;
  TLabel* status = nullptr;
  if (bi->ulFlags & BIF_STATUSTEXT) {
    status = CreateComponent<TLabel>(form);
    status->SetName(u"StatusLabel");
    status->SetParent(form);
    status->SetShowAccelChar(false);
    status->SetBounds(kBrowseMargin, y, width, 17);
    y += kBrowseRowHeight;
  }
  TEdit* edit = nullptr;
  if (bi->ulFlags & BIF_EDITBOX) {
    edit = CreateComponent<TEdit>(form);
    edit->SetName(u"DirEdit");
    edit->SetParent(form);
    edit->SetBounds(kBrowseMargin, y, width, 21);
    y += kBrowseRowHeight + 4;
  }
  auto addButton = [&](const String& name, const String& caption, int left, TModalResult result) {
    auto* b = CreateComponent<TButton>(form);
    b->SetName(name);
    b->SetParent(form);
    b->SetCaption(caption);
    b->SetBounds(left, y, kBrowseButtonWidth, kBrowseButtonHeight);
    b->SetModalResult(result);
    return b;
  };
  TButton* ok = addButton(u"OKButton", u"OK", kBrowseFormWidth - 2 * (kBrowseButtonWidth + kBrowseMargin), mrNone);
  ok->SetDefault(true);
  addButton(u"CancelButton", u"Abbrechen", kBrowseFormWidth - kBrowseButtonWidth - kBrowseMargin, mrCancel)
      ->SetCancel(true);
  form->SetClientWidth(kBrowseFormWidth);
  form->SetClientHeight(y + kBrowseButtonHeight + kBrowseMargin);
  const int sw = Screen ? Screen->GetWidth() : form->GetWidth();
  const int sh = Screen ? Screen->GetHeight() : form->GetHeight();
  form->SetBounds((sw - form->GetWidth()) / 2, (sh - form->GetHeight()) / 2, form->GetWidth(), form->GetHeight());

  // The tree: the printers or the network when the root is one of them;
  // else this computer and the network (when computers are asked for), the
  // root given or the whole file system, and the printers (when asked for).
  const UINT flags = bi->ulFlags;
  TFolderTree tree(view, flags);
  const TShellPlace place = bi->pidlRoot ? bi->pidlRoot->place : TShellPlace::None;
  const String rootPath = bi->pidlRoot && !bi->pidlRoot->path.empty() ? NormalPath(bi->pidlRoot->path) : String();
  TTreeNode* root = nullptr;
  if (place == TShellPlace::Printers) {
    root = tree.AddPlace(TFolderTree::kPrinters, kPrintersPlace);
  } else if (place == TShellPlace::Network) {
    root = tree.AddPlace(TFolderTree::kNetwork, kNetworkPlace);
  } else {
    if (flags & BIF_BROWSEFORCOMPUTER) tree.AddPlace(TFolderTree::kComputer, ComputerName());
    root = rootPath.empty() ? tree.AddTop(u"/", u"/", true)
                            : tree.AddTop(ExtractFileName(rootPath).empty() ? rootPath : ExtractFileName(rootPath),
                                          rootPath, true);
    if (flags & BIF_BROWSEFORCOMPUTER) tree.AddPlace(TFolderTree::kNetwork, kNetworkPlace);
    if (flags & BIF_BROWSEFORPRINTER) tree.AddPlace(TFolderTree::kPrinters, kPrintersPlace);
  }
  view->OnExpanded = [&](TObject*, TTreeNode* node) { tree.Fill(node); };

  HWND dialog = form->GetHandle();
  auto notify = [&](UINT msg, LPARAM lParam) { return bi->lpfn ? bi->lpfn(dialog, msg, lParam, bi->lParam) : 0; };
  bool initialised = false;
  bool selectionReported = false;
  auto selected = [&]() -> const TFolderTree::TEntry* { return TFolderTree::EntryOf(view->GetSelected()); };
  auto selectionChanged = [&] {
    const TFolderTree::TEntry* e = selected();
    if (edit) edit->SetText(e ? e->Name : String());
    if (!initialised) return;
    // Each later choice judges OK anew (the first was judged before the
    // callback heard that the dialog is ready); the callback may still decide
    // otherwise when it hears of the change.
    if (selectionReported) ok->SetEnabled(tree.Choosable(e));
    selectionReported = true;
    ITEMIDLIST item{e ? e->Path : String()};
    notify(BFFM_SELCHANGED, reinterpret_cast<LPARAM>(&item));
  };
  view->OnChange = [&](TObject*, TTreeNode*) { selectionChanged(); };
  auto select = [&](TTreeNode* node) {
    if (!node) return;
    if (node == view->GetSelected()) selectionChanged();
    else view->SetSelected(node);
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
        if (!path.empty()) select(tree.Reveal(path));
        return;
      }
      default: inherited(M); return;
    }
  });

  // The first selection: the current folder when it lies in the tree, else the root.
  TTreeNode* start = tree.Reveal(GetCurrentDir());
  view->SetSelected(start ? start : root);
  tree.Fill(root);
  root->SetExpanded(true);

  // OK takes the selection, or the typed name; a typed name that is no folder asks the callback.
  String chosen, chosenName;
  bool pathless = false;
  auto accept = [&]() -> int {
    const TFolderTree::TEntry* e = selected();
    String path = e ? e->Path : String();
    String name = e ? e->Name : String();
    if (edit) {
      const String typed = Trim(edit->GetText());
      if (!typed.empty() && typed != name && typed != path) {
        const String base = e && !e->Path.empty() ? ParentOf(e->Path) : (rootPath.empty() ? String(u"/") : rootPath);
        const String full = NormalPath(ExpandFileName(typed[0] == u'/' ? typed : JoinPath(base, typed)));
        if (!DirectoryExists(full) && (bi->ulFlags & BIF_VALIDATE)) {
          const String text = typed;
          return notify(BFFM_VALIDATEFAILEDW, reinterpret_cast<LPARAM>(text.c_str())) ? 0 : -1;
        }
        path = full;
        name = ExtractFileName(full).empty() ? full : ExtractFileName(full);
      }
    }
    // A file chosen where folders are asked for stands for the folder it lies in.
    if ((bi->ulFlags & BIF_RETURNONLYFSDIRS) && !path.empty() && !DirectoryExists(path) && FileExists(path)) {
      path = NormalPath(ParentOf(path));
      name = ExtractFileName(path).empty() ? path : ExtractFileName(path);
    }
    // A share gives the folder it is mounted on, mounted now where needed.
    if (path.empty() && e && e->Kind == TFolderTree::kShare && NetworkSource()) {
      try {
        path = NetworkSource()->SharePath(e->Net);
      } catch (...) {
        path.clear();  // a share that cannot be mounted gives no folder
      }
    }
    if (path.empty() && !e) return -1;
    chosen = path;
    chosenName = name;
    pathless = path.empty();
    return 1;
  };
  bool accepted = false, refused = false;
  ok->OnClick = [&](TObject*) {
    const int r = accept();
    if (r == 0) return;  // the callback keeps the dialog open
    accepted = r > 0;
    refused = r < 0;
    form->SetModalResult(mrOk);
  };
  ok->SetEnabled(tree.Choosable(selected()));
  initialised = true;
  notify(BFFM_INITIALIZED, 0);
  if (!selectionReported) selectionChanged();
  TModalResult result = ShowDialogModal(form, bi->lpszTitle ? String(bi->lpszTitle) : String(), bi->ulFlags);
  if (result == mrOk && !accepted && !refused) {
    const int r = accept();
    if (r <= 0) result = mrCancel;
    else accepted = true;
  }
  form->SetWindowProc(inherited);
  if (result != mrOk || refused || !accepted) return nullptr;
  if (bi->pszDisplayName) CopyToBuffer(chosenName.empty() ? chosen : chosenName, bi->pszDisplayName);
  return new ITEMIDLIST{pathless ? String() : chosen, TShellPlace::None};
}
