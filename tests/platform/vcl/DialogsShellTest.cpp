// The folder browser's printers and network, from sources the test installs:
// what each place lists, which entries OK may return under which flags, what
// a chosen printer or computer gives back, and places whose source is
// missing, empty or failing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#include "platform/os/Shell.h"
#include "platform/os/SysInfo.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/DialogsShell.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TreeView.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

// Feeds the folder browser with printers and a network made up by two stub sources, and checks
// what its tree shows and which entries OK can return. The fixture installs the stubs for each
// test and puts the former sources back afterwards. Browse runs one dialog: it passes the tree and
// the OK button to the test's callback, whose answer ends the dialog, and turns the result into a
// name and a path. The stubs record what they are asked, which shows when the tree reads a place.
class TStubPrinters : public IShellPrinterSource {
 public:
  std::vector<String> List;
  bool Fail = false;
  int Asked = 0;
  std::vector<String> Printers() override {
    ++Asked;
    if (Fail) throw std::runtime_error("no printer service");
    return List;
  }
};

// A small network: a workgroup with a server holding two shares, and a domain
// with a server whose name is Cyrillic.
class TStubNetwork : public IShellNetworkSource {
 public:
  // The key is the remote name of the parent, and the empty key holds the top level. A walk goes
  // from "" to ARBEITSGRUPPE, from there to \\SERVER and on to its shares. A name without a key,
  // such as the server below FIRMA, simply has no children.
  std::map<String, std::vector<TShellNetEntry>> Below{
      {u"", {{TShellNetKind::Domain, u"ARBEITSGRUPPE", u"ARBEITSGRUPPE"}, {TShellNetKind::Domain, u"FIRMA", u"FIRMA"}}},
      {u"ARBEITSGRUPPE", {{TShellNetKind::Computer, u"SERVER", u"\\\\SERVER"}}},
      {u"FIRMA", {{TShellNetKind::Computer, u"СЕРВЕР", u"\\\\СЕРВЕР"}}},
      {u"\\\\SERVER",
       {{TShellNetKind::Share, u"daten", u"\\\\SERVER\\daten"},
        {TShellNetKind::Share, u"Łódź 📁", u"\\\\SERVER\\Łódź 📁"}}},
  };
  bool Fail = false;
  std::vector<String> Asked;  // the remote names asked for, "" for the top
  std::vector<TShellNetEntry> Children(const TShellNetEntry* parent) override {
    const String key = parent ? parent->RemoteName : String();
    // Noted before the failure below, so even a failing request leaves its trace. Repeats are kept
    // too, which lets a test see a place being read twice.
    Asked.push_back(key);
    if (Fail) throw std::runtime_error("network unreachable");
    const auto it = Below.find(key);
    return it == Below.end() ? std::vector<TShellNetEntry>{} : it->second;
  }
  // One share can be mounted: on the temporary folder.
  String SharePath(const TShellNetEntry& share) override {
    return share.RemoteName == u"\\SERVER\daten" ? Utf8ToString(std::filesystem::temp_directory_path().string())
                                                   : String();
  }
};

class ShellBrowserSources : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    printers.List = {u"Laser Büro", u"打印机 🖨", u"PDF"};
    // The browser gets pointers to members of this fixture, so they must be taken out again before
    // the fixture is destroyed. The setter returns the source that was installed before, kept for
    // TearDown.
    FOldPrinters = SetShellPrinterSource(&printers);
    FOldNetwork = SetShellNetworkSource(&network);
  }
  void TearDown() override {
    SetShellPrinterSource(FOldPrinters);
    SetShellNetworkSource(FOldNetwork);
    ControlTest::TearDown();
  }

  // Runs the browser with `flags` under the special folder `csidl` (-1: the
  // whole tree); `act` works the dialog's tree and OK button, and its answer
  // ends the dialog. Answers the display name, or "<cancel>".
  String Browse(UINT flags, int csidl, const std::function<TModalResult(TCustomTreeView*, TButton*)>& act,
                String* path = nullptr) {
    // A null root shows the whole tree. A special folder from 0 upwards becomes the root itself,
    // and its node is then the first top node.
    PIDLIST_ABSOLUTE root = nullptr;
    if (csidl >= 0) {
      EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, csidl, &root), S_OK);
    }
    Char name[MAX_PATH] = {};
    BROWSEINFOW bi;
    bi.pidlRoot = root;
    bi.pszDisplayName = name;
    bi.ulFlags = flags;
    // The callback refers to act and to other locals of the caller, so it is removed as soon as
    // the dialog has returned.
    SetModalAnswerer([&](const TModalRequest& r) {
      TWinControl* form = FindControl(r.Window);
      return act(dynamic_cast<TCustomTreeView*>(form->FindComponent(u"FolderTree")),
                 dynamic_cast<TButton*>(form->FindComponent(u"OKButton")));
    });
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
    SetModalAnswerer(nullptr);
    ILFree(root);
    // On this way out *path is left as it was; it is written only after something was chosen.
    if (!chosen) return u"<cancel>";
    Char buffer[MAX_PATH] = {};
    const BOOL hasPath = SHGetPathFromIDListW(chosen, buffer);
    if (path) *path = hasPath ? String(buffer) : String(u"<none>");
    ILFree(chosen);
    return String(name);
  }

  TStubPrinters printers;
  TStubNetwork network;

 private:
  IShellPrinterSource* FOldPrinters = nullptr;
  IShellNetworkSource* FOldNetwork = nullptr;
};

// The texts of a node's children, the node opened first.
std::vector<String> OpenedChildren(TTreeNode* node) {
  // A node's children are read when it is opened. Without this the count would not show what the
  // source holds.
  node->SetExpanded(true);
  std::vector<String> texts;
  for (int i = 0; i < node->Count(); ++i) texts.push_back(node->Item(i)->GetText());
  return texts;
}

// The top node of that text.
TTreeNode* TopNamed(TCustomTreeView* tree, const String& text) {
  for (int i = 0; i < tree->GetItems()->TopCount(); ++i)
    if (tree->GetItems()->Top(i)->GetText() == text) return tree->GetItems()->Top(i);
  return nullptr;
}

// The child of that text, or null if there is none. The node is opened first, so a walk down the
// tree reads each level on its way, and a source may be asked as a side effect.
TTreeNode* ChildNamed(TTreeNode* node, const String& text) {
  node->SetExpanded(true);
  for (int i = 0; i < node->Count(); ++i)
    if (node->Item(i)->GetText() == text) return node->Item(i);
  return nullptr;
}

// The name expected on the tree's entry for this machine. The size goes in as the length of the
// buffer; if the call fails, "localhost" is expected instead.
String ThisComputer() {
  Char name[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  return GetComputerName(name, &size) ? String(name) : String(u"localhost");
}

TEST_F(ShellBrowserSources, PlacesListWhatTheirSourcesHoldAndAreReadWhenOpened) {
  std::vector<String> tops;
  std::vector<String> workgroups, computers, shares, printerNames;
  std::vector<String> askedBeforeOpening;
  // Starts at a value no count can have, so the check for 0 also fails if the callback never ran.
  int printersAskedBeforeOpening = -1;
  Browse(BIF_BROWSEFORCOMPUTER | BIF_BROWSEFORPRINTER, -1, [&](TCustomTreeView* tree, TButton*) {
    for (int i = 0; i < tree->GetItems()->TopCount(); ++i) tops.push_back(tree->GetItems()->Top(i)->GetText());
    // Copied here because the stub's own list grows with the nodes opened below.
    askedBeforeOpening = network.Asked;
    printersAskedBeforeOpening = printers.Asked;
    TTreeNode* net = TopNamed(tree, u"Netzwerk");
    workgroups = OpenedChildren(net);
    computers = OpenedChildren(ChildNamed(net, u"ARBEITSGRUPPE"));
    shares = OpenedChildren(ChildNamed(ChildNamed(net, u"ARBEITSGRUPPE"), u"SERVER"));
    printerNames = OpenedChildren(TopNamed(tree, u"Drucker"));
    return mrCancel;
  });
  // The order counts too: this computer, the file system, the network, the printers.
  EXPECT_EQ(tops, (std::vector<String>{ThisComputer(), u"/", u"Netzwerk", u"Drucker"}));
  EXPECT_TRUE(askedBeforeOpening.empty()) << "the network is browsed only when opened";
  EXPECT_EQ(printersAskedBeforeOpening, 0);
  EXPECT_EQ(workgroups, (std::vector<String>{u"ARBEITSGRUPPE", u"FIRMA"}));
  EXPECT_EQ(computers, std::vector<String>{u"SERVER"});
  EXPECT_EQ(shares, (std::vector<String>{u"daten", u"Łódź 📁"}));
  EXPECT_EQ(printerNames, printers.List);
  // ARBEITSGRUPPE is opened twice above, once for its computers and once on the way to SERVER, yet
  // it is asked for once. A node keeps the children it has read.
  EXPECT_EQ(network.Asked, (std::vector<String>{u"", u"ARBEITSGRUPPE", u"\\\\SERVER"}));

  // Without the flags neither place is there; under its own root each place
  // is the whole tree, opened.
  tops.clear();
  Browse(0, -1, [&](TCustomTreeView* tree, TButton*) {
    for (int i = 0; i < tree->GetItems()->TopCount(); ++i) tops.push_back(tree->GetItems()->Top(i)->GetText());
    return mrCancel;
  });
  // With no flags and no root only the file system is left.
  EXPECT_EQ(tops, std::vector<String>{u"/"});
  for (const int csidl : {CSIDL_PRINTERS, CSIDL_NETWORK}) {
    tops.clear();
    std::vector<String> below;
    Browse(0, csidl, [&](TCustomTreeView* tree, TButton*) {
      for (int i = 0; i < tree->GetItems()->TopCount(); ++i) tops.push_back(tree->GetItems()->Top(i)->GetText());
      TTreeNode* top = tree->GetItems()->Top(0);
      // The place was opened by the dialog itself, so its children are counted here without
      // opening it first.
      EXPECT_TRUE(top->GetExpanded());
      for (int i = 0; i < top->Count(); ++i) below.push_back(top->Item(i)->GetText());
      return mrCancel;
    });
    if (csidl == CSIDL_PRINTERS) {
      EXPECT_EQ(tops, std::vector<String>{u"Drucker"});
      EXPECT_EQ(below, printers.List);
    } else {
      EXPECT_EQ(tops, std::vector<String>{u"Netzwerk"});
      EXPECT_EQ(below, (std::vector<String>{u"ARBEITSGRUPPE", u"FIRMA"}));
    }
  }

  // Not below the domains: a workgroup does not open, its computers are not asked for.
  network.Asked.clear();
  bool workgroupOpens = true;
  Browse(BIF_BROWSEFORCOMPUTER | BIF_DONTGOBELOWDOMAIN, CSIDL_NETWORK, [&](TCustomTreeView* tree, TButton*) {
    TTreeNode* workgroup = ChildNamed(tree->GetItems()->Top(0), u"ARBEITSGRUPPE");
    workgroup->SetExpanded(true);
    // Read after the attempt to open it, so a placeholder child left in the node would also count
    // as opening.
    workgroupOpens = workgroup->Count() > 0;
    return mrCancel;
  });
  EXPECT_FALSE(workgroupOpens);
  // The one request is for the top level, needed to show the workgroups themselves.
  EXPECT_EQ(network.Asked, std::vector<String>{u""});
}

TEST_F(ShellBrowserSources, OkReturnsOnlyTheKindsAskedFor) {
  // The entry is found by its path of texts from a top node.
  struct Case {
    const char* what;
    UINT flags;
    std::vector<String> entry;
    bool ok;
  };
  // With both flags set, either kind may be returned; the rows using it take a printer and a
  // computer.
  const UINT both = BIF_BROWSEFORCOMPUTER | BIF_BROWSEFORPRINTER;
  const Case cases[] = {
      {"a computer, computers asked for", BIF_BROWSEFORCOMPUTER, {u"Netzwerk", u"FIRMA", u"СЕРВЕР"}, true},
      {"this computer, computers asked for", BIF_BROWSEFORCOMPUTER, {ThisComputer()}, true},
      {"a workgroup, computers asked for", BIF_BROWSEFORCOMPUTER, {u"Netzwerk", u"ARBEITSGRUPPE"}, false},
      {"a share, computers asked for", BIF_BROWSEFORCOMPUTER, {u"Netzwerk", u"ARBEITSGRUPPE", u"SERVER", u"daten"},
       false},
      {"the network, computers asked for", BIF_BROWSEFORCOMPUTER, {u"Netzwerk"}, false},
      {"a folder, computers asked for", BIF_BROWSEFORCOMPUTER, {u"/"}, false},
      {"a printer, printers asked for", BIF_BROWSEFORPRINTER, {u"Drucker", u"打印机 🖨"}, true},
      {"the printers, printers asked for", BIF_BROWSEFORPRINTER, {u"Drucker"}, false},
      {"a folder, printers asked for", BIF_BROWSEFORPRINTER, {u"/"}, false},
      {"a printer, both asked for", both, {u"Drucker", u"PDF"}, true},
      {"a computer, both asked for", both, {u"Netzwerk", u"ARBEITSGRUPPE", u"SERVER"}, true},
      {"a computer, folders only", BIF_BROWSEFORCOMPUTER | BIF_RETURNONLYFSDIRS, {u"Netzwerk", u"FIRMA", u"СЕРВЕР"},
       false},
      {"a share, folders only", BIF_BROWSEFORCOMPUTER | BIF_RETURNONLYFSDIRS,
       {u"Netzwerk", u"ARBEITSGRUPPE", u"SERVER", u"daten"}, false},
      {"a folder, folders only", BIF_BROWSEFORCOMPUTER | BIF_RETURNONLYFSDIRS, {u"/"}, true},
      {"a folder, nothing asked for", 0, {u"/"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as the opposite of what is expected. If the entry is not found or the callback does
    // not run, the check after Browse fails instead of passing by chance.
    bool okEnabled = !c.ok;
    Browse(c.flags, -1, [&](TCustomTreeView* tree, TButton* ok) {
      TTreeNode* node = TopNamed(tree, c.entry[0]);
      // Starts at 1 because the first text was already looked up among the top nodes. A missing
      // step makes node null and ends the walk.
      for (std::size_t i = 1; node && i < c.entry.size(); ++i) node = ChildNamed(node, c.entry[i]);
      EXPECT_NE(node, nullptr);
      if (!node) return mrCancel;
      // From another entry, so that the choice is a change.
      for (int i = 0; i < tree->GetItems()->TopCount(); ++i)
        if (tree->GetItems()->Top(i) != node) tree->SetSelected(tree->GetItems()->Top(i));
      tree->SetSelected(node);
      // The button is read right after the selection, while the dialog is open; the dialog is then
      // cancelled, since only the button's state matters here.
      okEnabled = ok->GetEnabled();
      return mrCancel;
    });
    EXPECT_EQ(okEnabled, c.ok);
  }

  // Under the printers' root the first selection, the place itself, cannot be returned.
  bool okAtStart = true;
  // Nothing is selected by the callback, so this is the state the dialog itself starts in.
  Browse(BIF_BROWSEFORPRINTER, CSIDL_PRINTERS, [&](TCustomTreeView*, TButton* ok) {
    okAtStart = ok->GetEnabled();
    return mrCancel;
  });
  EXPECT_FALSE(okAtStart);
}

TEST_F(ShellBrowserSources, AChosenPrinterOrComputerGivesItsNameAndNoPath) {
  struct Case {
    const char* what;
    UINT flags;
    int csidl;
    std::vector<String> entry;  // below the top node
    String name;
    // Rows that name no path expect none, which is what Browse reports for an entry outside the
    // file system.
    String path = u"<none>";
  };
  const Case cases[] = {
      {"a printer", BIF_BROWSEFORPRINTER, CSIDL_PRINTERS, {u"打印机 🖨"}, u"打印机 🖨"},
      {"a computer", BIF_BROWSEFORCOMPUTER, CSIDL_NETWORK, {u"FIRMA", u"СЕРВЕР"}, u"СЕРВЕР"},
      {"a share that cannot be mounted", 0, CSIDL_NETWORK, {u"ARBEITSGRUPPE", u"SERVER", u"Łódź 📁"}, u"Łódź 📁"},
      {"a share mounted as it is chosen", 0, CSIDL_NETWORK, {u"ARBEITSGRUPPE", u"SERVER", u"daten"}, u"daten",
       Utf8ToString(std::filesystem::temp_directory_path().string())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    String path;
    const String name = Browse(
        c.flags, c.csidl,
        [&](TCustomTreeView* tree, TButton* ok) {
          // Each row has a special folder as its root, so the first top node is that place and the
          // row's texts begin below it.
          TTreeNode* node = tree->GetItems()->Top(0);
          for (const String& step : c.entry) node = node ? ChildNamed(node, step) : nullptr;
          EXPECT_NE(node, nullptr);
          if (!node) return mrCancel;
          tree->SetSelected(node);
          EXPECT_TRUE(ok->GetEnabled());
          // Unlike the other tests this one answers OK, so Browse goes on to read the name and the
          // path of the choice.
          return mrOk;
        },
        &path);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(path, c.path);
  }
}

TEST_F(ShellBrowserSources, APlaceWithoutEntriesStaysEmptyAndTheDialogGoesOn) {
  struct Case {
    const char* what;
    // Changes the fixture's stubs or the installed sources before the dialogs of the row run.
    std::function<void(TStubPrinters&, TStubNetwork&)> arrange;
  };
  const Case cases[] = {
      {"no sources installed",
       [](TStubPrinters&, TStubNetwork&) {
         SetShellPrinterSource(nullptr);
         SetShellNetworkSource(nullptr);
       }},
      {"empty sources",
       [](TStubPrinters& p, TStubNetwork& n) {
         // The rows build on each other: the emptied stubs are not filled again, and only the
         // installed pointers are put back after each row. A new row that needs entries has to
         // come before this one or fill them itself.
         p.List.clear();
         n.Below.clear();
       }},
      {"failing sources",
       [](TStubPrinters& p, TStubNetwork& n) {
         // Both stubs now throw when asked. The exception has to be caught on the browser's side,
         // or it would end the test before the counts are checked.
         p.Fail = true;
         n.Fail = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange(printers, network);
    for (const int csidl : {CSIDL_PRINTERS, CSIDL_NETWORK}) {
      // Both values start out wrong, so a callback that never ran cannot pass the checks below.
      int children = -1;
      bool okEnabled = true;
      const String name = Browse(BIF_BROWSEFORCOMPUTER | BIF_BROWSEFORPRINTER, csidl,
                                 [&](TCustomTreeView* tree, TButton* ok) {
                                   TTreeNode* top = tree->GetItems()->Top(0);
                                   top->SetExpanded(true);
                                   children = top->Count();
                                   okEnabled = ok->GetEnabled();
                                   return mrCancel;
                                 });
      EXPECT_EQ(children, 0) << "no placeholder is left: the place shows it has nothing";
      EXPECT_FALSE(okEnabled);
      EXPECT_EQ(name, u"<cancel>");
    }
    // The file system beside them is still there.
    int folders = 0;
    Browse(BIF_BROWSEFORCOMPUTER | BIF_BROWSEFORPRINTER, -1, [&](TCustomTreeView* tree, TButton*) {
      TopNamed(tree, u"Netzwerk")->SetExpanded(true);
      TopNamed(tree, u"Drucker")->SetExpanded(true);
      // Counted after both places were opened, so it shows that their failure did not take the
      // folders with it.
      folders = TopNamed(tree, u"/")->Count();
      return mrCancel;
    });
    EXPECT_GT(folders, 0);
    // The first row took the sources out, and the next row needs the stubs installed again for its
    // changes to have any effect.
    SetShellPrinterSource(&printers);
    SetShellNetworkSource(&network);
  }
}

// The printer object's list as the browser's printers: the CUPS printers the
// machine's server gives, and always the printer that writes PDF files.
TEST(ShellBrowserPrinterObject, ListsThePrinterObjectsPrinters) {
  // This test stands outside the fixture, so no stub is involved. The expected names are read from
  // the printer object of the running machine, which keeps the test independent of the printers
  // set up there.
  std::vector<String> expected;
  TStrings* names = Printer()->GetPrinters();
  for (int i = 0; i < names->GetCount(); ++i) expected.push_back(names->Get(i));
  const std::vector<String> listed = PrinterShellSource()->Printers();
  // Names and order must both agree, since the vectors are compared element by element.
  EXPECT_EQ(listed, expected);
  // Stops here on an empty list, because calling back() on an empty vector is undefined.
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.back(), kPdfPrinterName);
}

}  // namespace
