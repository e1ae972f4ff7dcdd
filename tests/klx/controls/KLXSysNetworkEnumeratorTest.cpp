// The network enumerator walks a provider depth first into items, a flat list
// and a tree, inline or on its worker, and survives a provider that misbehaves.
#include "klx/controls/KLXSysNetworkEnumerator.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "klx/controls/KLXSysNetSmb.h"
#include "klx/controls/KLXSysTreeView.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/Threads.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/klx/controls/KLXSysNetTestSupport.h"
#include "tests/support/Services.h"

namespace {


// A scripted result that a container answers before its entries.
struct Step {
  DWORD code;
  DWORD size;  // the size reported with KLXNetMoreData
};

// A network held in memory; containers are named by their remote name ("" is the top).
class FakeNet : public IKLXSysNetProvider {
 public:
  std::map<String, std::vector<TKLXSysNetResource>> children;
  std::map<String, std::vector<Step>> script;
  DWORD batch = 0xFFFFFFFFu;  // entries handed out per call at most
  std::atomic<int> calls{0};
  std::atomic<int> opens{0};
  std::atomic<bool> hold{false};  // keeps every call waiting while set
  DWORD largestBuffer = 0;
  std::mutex mutex;
  std::vector<String> opened;

  void* OpenEnum(DWORD, DWORD, DWORD, const TKLXSysNetResource* container) override {
    ++opens;
    std::lock_guard<std::mutex> guard(mutex);
    const String name = container ? Key(*container) : String();
    opened.push_back(name);
    return new Cursor{name};
  }
  DWORD EnumResource(void* handle, DWORD& count, std::vector<TKLXSysNetResource>& entries,
                     DWORD& bufferSize) override {
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto* cursor = static_cast<Cursor*>(handle);
    const DWORD asked = count;
    count = 0;
    // A walk that keeps calling after an error would never end: answer "done" past a limit.
    if (++calls > 10000) return KLXNetNoMoreItems;
    std::lock_guard<std::mutex> guard(mutex);
    largestBuffer = std::max(largestBuffer, bufferSize);
    auto& steps = script[cursor->name];
    if (cursor->step < steps.size()) {
      const Step step = steps[cursor->step++];
      if (step.code == KLXNetMoreData) bufferSize = step.size;
      return step.code;
    }
    const auto& list = children[cursor->name];
    if (cursor->next >= list.size()) return KLXNetNoMoreItems;
    DWORD used = 0;
    while (cursor->next < list.size() && count < asked && count < batch) {
      const DWORD size = KLXSysNetResourceSize(list[cursor->next]);
      if (used + size > bufferSize) {
        if (count == 0) {
          bufferSize = size;
          return KLXNetMoreData;
        }
        break;
      }
      used += size;
      entries.push_back(list[cursor->next++]);
      ++count;
    }
    return KLXNetNoError;
  }
  void CloseEnum(void* handle) override { delete static_cast<Cursor*>(handle); }

 private:
  // Nameless containers are known by their comment.
  static String Key(const TKLXSysNetResource& r) { return r.RemoteName.empty() ? u"?" + r.Comment : r.RemoteName; }
  struct Cursor {
    String name;
    std::size_t next = 0;
    std::size_t step = 0;
  };
};

// Network "Net" > domain "WG" > server "\\S1" > shares; a nameless container
// with a server below it; a second domain.
void BuildNet(FakeNet& net) {
  net.children[u""] = {NetRes(KLXNetDisplayNetwork, KLXNetUsageContainer, u"Net")};
  net.children[u"Net"] = {NetRes(KLXNetDisplayDomain, KLXNetUsageContainer, u"WG"),
                          NetRes(KLXNetDisplayGeneric, KLXNetUsageContainer, u"", 0, u"anon"),
                          NetRes(KLXNetDisplayDomain, KLXNetUsageContainer, u"WG2")};
  net.children[u"WG"] = {NetRes(KLXNetDisplayServer, KLXNetUsageContainer, u"\\\\S1")};
  net.children[u"\\\\S1"] = {NetRes(KLXNetDisplayShare, KLXNetUsageConnectable, u"\\\\S1\\data", KLXNetTypeDisk),
                             NetRes(KLXNetDisplayShare, KLXNetUsageConnectable, u"\\\\S1\\lp", KLXNetTypePrint)};
  net.children[u"?anon"] = {NetRes(KLXNetDisplayServer, KLXNetUsageContainer, u"\\\\S2")};
}

// The tree as "text/image" lines, indented by level.
std::string Dump(TKLXSysNetTreeView& tree) {
  std::string out;
  std::function<void(TTreeNode*, int)> walk = [&](TTreeNode* node, int level) {
    out += std::string(static_cast<std::size_t>(level) * 2, ' ') + StringToUtf8(node->GetText()) + "/" +
           std::to_string(node->GetImageIndex()) + "#" +
           std::to_string(reinterpret_cast<std::intptr_t>(node->GetData())) + "\n";
    for (int i = 0; i < node->Count(); ++i) walk(node->Item(i), level + 1);
  };
  for (int i = 0; i < tree.GetItems()->TopCount(); ++i) walk(tree.GetItems()->Top(i), 0);
  return out;
}

bool WaitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    CheckSynchronize(5);
  }
  return true;
}

class KLXSysNetworkEnumerator : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    BuildNet(net);
  }
  // An enumerator on the fake network that does not search until told to.
  std::unique_ptr<TKLXSysNetworkEnumerator> Make() {
    auto e = std::make_unique<TKLXSysNetworkEnumerator>(nullptr);
    e->SetProvider(&net);
    e->SetAutoRetrieve(false);
    e->OnEnumStart = [this](TObject*) { events += "start;"; };
    e->OnEnumEnd = [this](TObject*) { events += "end;"; ++ends; };
    e->OnEnumItem = [this](TObject*, TKLXSysNetItem* item) {
      events += std::to_string(item->Index) + ";";
      if (std::this_thread::get_id() != mainThread) offMainThread = true;
    };
    return e;
  }
  FakeNet net;
  std::string events;
  std::atomic<int> ends{0};
  bool offMainThread = false;
  std::thread::id mainThread = std::this_thread::get_id();
};

const char* const TreeWithoutRoot =
    "Net/1#1\n"
    "  WG/2#2\n"
    "    \\\\S1/3#3\n"
    "      \\\\S1\\data/4#4\n"
    "      \\\\S1\\lp/5#5\n"
    "  \\\\S2/3#7\n"
    "  WG2/2#8\n";

TEST_F(KLXSysNetworkEnumerator, WalksDepthFirstIntoItemsFlatListAndTree) {
  for (bool threaded : {false, true}) {
    for (bool showRoot : {false, true}) {
      SCOPED_TRACE(std::to_string(threaded) + std::to_string(showRoot));
      events.clear();
      TKLXSysNetTreeView tree(nullptr);
      auto e = Make();
      e->SetThreaded(threaded);
      e->SetShowRoot(showRoot);
      e->SetDisplayControl(&tree);  // each setter starts a search; the last one counts
      ASSERT_TRUE(WaitFor([&] { return !e->Searching(); }));
      events.clear();
      e->Refresh();
      ASSERT_TRUE(WaitFor([&] { return !e->Searching(); }));
      EXPECT_EQ(events, "start;1;2;3;4;5;6;7;8;end;");
      EXPECT_FALSE(offMainThread);
      ASSERT_EQ(e->ItemIdxCount(), 8);
      for (int i = 1; i <= 8; ++i) EXPECT_EQ(e->ItemIdx(i)->Index, i);
      EXPECT_EQ(e->ItemIdx(0), nullptr);
      EXPECT_EQ(e->ItemIdx(9), nullptr);
      // The nameless entry is an item without a node; its server hangs under "Net".
      EXPECT_EQ(e->ItemIdx(6)->RemoteName, u"");
      EXPECT_EQ(e->ItemIdx(6)->Display, ndGeneric);
      EXPECT_EQ(e->ItemIdx(5)->ResourceType, nrPrint);
      EXPECT_TRUE(e->ItemIdx(5)->Usage.Contains(nuConnectable));
      // Items nest like the network.
      ASSERT_EQ(e->GetItems()->Count(), 1);
      TKLXSysNetItem* top = e->GetItems()->Item(0);
      ASSERT_EQ(top->GetSubItems()->Count(), 3);
      EXPECT_EQ(top->GetSubItems()->Item(0)->GetSubItems()->Item(0)->GetSubItems()->Count(), 2);
      std::string expected = TreeWithoutRoot;
      if (showRoot) {
        std::string indented;
        for (std::size_t at = 0; at < expected.size();) {
          const std::size_t nl = expected.find('\n', at);
          indented += "  " + expected.substr(at, nl - at + 1);
          at = nl + 1;
        }
        expected = "Network/0#0\n" + indented;
      }
      EXPECT_EQ(Dump(tree), expected);
      e->SetDisplayControl(nullptr);
    }
  }
}

TEST_F(KLXSysNetworkEnumerator, ContextScopeListsContainersWithoutOpeningThem) {
  auto e = Make();
  e->SetScope(nsContext);
  EXPECT_EQ(net.opened, std::vector<String>{u""});
  EXPECT_EQ(e->ItemIdxCount(), 1);
  EXPECT_EQ(events, "start;1;end;");
}

// A provider that reports trouble: every walk ends, and a grown buffer brings the entry.
TEST_F(KLXSysNetworkEnumerator, ProviderTroubleEndsTheContainer) {
  struct Case {
    const char* name;
    std::vector<Step> steps;  // answered by "WG" before its entries
    int expectedItems;
  } cases[] = {
      {"more data, grown buffer", {{KLXNetMoreData, 0x8000}}, 8},
      {"more data beyond any sane size", {{KLXNetMoreData, 0x7FFFFFFF}}, 5},
      {"more data without a larger size", {{KLXNetMoreData, 0x100}}, 5},
      {"network error", {{1222, 0}}, 5},
      {"success with no entries", {{KLXNetNoError, 0}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNet local;
    BuildNet(local);
    local.script[u"WG"] = c.steps;
    auto e = Make();
    e->SetProvider(&local);
    e->Refresh();
    EXPECT_LT(local.calls.load(), 100);
    // "WG" holds one server with two shares: three items are lost when it ends early.
    EXPECT_EQ(e->ItemIdxCount(), c.expectedItems);
    EXPECT_LE(local.largestBuffer, 0x100000u);
  }
}

TEST_F(KLXSysNetworkEnumerator, EntryLargerThanTheFirstBufferIsFetched) {
  TKLXSysNetResource big = NetRes(KLXNetDisplayServer, KLXNetUsageConnectable, u"\\\\BIG");
  big.Comment = String(20000, u'x');
  net.children[u"WG2"] = {big};
  net.batch = 1;  // one entry per call: the count asked for never shrinks the walk
  auto e = Make();
  e->Refresh();
  ASSERT_EQ(e->ItemIdxCount(), 9);
  EXPECT_EQ(e->ItemIdx(9)->Comment.size(), 20000u);
}

TEST_F(KLXSysNetworkEnumerator, CancellingOrDestroyingDuringAThreadedSearch) {
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    TKLXSysNetTreeView tree(nullptr);
    auto e = Make();
    e->SetDisplayControl(&tree);
    e->SetThreaded(true);
    net.hold = true;
    e->Refresh();
    EXPECT_TRUE(e->Searching());
    // Reading the flat list while the worker appends to it.
    for (int i = 0; i < 20; ++i) {
      CheckSynchronize(1);
      for (int k = 1; k <= e->ItemIdxCount(); ++k) ASSERT_NE(e->ItemIdx(k), nullptr);
    }
    e->Clear();  // refused while searching
    net.hold = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (variant == 0) {
      e->CancelThread();
      EXPECT_FALSE(e->Searching());
    } else if (variant == 1) {
      e->Refresh();  // a new search waits for the old worker
      ASSERT_TRUE(WaitFor([&] { return !e->Searching(); }));
      EXPECT_EQ(e->ItemIdxCount(), 8);
      EXPECT_EQ(Dump(tree), TreeWithoutRoot);
    } else {
      const int endsBefore = ends;
      e.reset();  // destroying waits for the worker and fires no end
      EXPECT_EQ(ends, endsBefore);
    }
  }
}

// A handler of the worker's hand-overs that starts the search again must not
// wait for the worker that waits for it.
TEST_F(KLXSysNetworkEnumerator, HandlersMayStartANewThreadedSearch) {
  for (bool fromEnd : {false, true}) {
    SCOPED_TRACE(fromEnd);
    TKLXSysNetTreeView tree(nullptr);
    auto e = Make();
    e->SetThreaded(true);
    e->SetDisplayControl(&tree);
    ASSERT_TRUE(WaitFor([&] { return !e->Searching(); }));
    bool again = true;
    int endsSeen = 0;
    e->OnEnumItem = [&](TObject*, TKLXSysNetItem* item) {
      if (!fromEnd && again && item->Index == 3) {
        again = false;
        e->Refresh();
      }
    };
    e->OnEnumEnd = [&](TObject*) {
      ++endsSeen;
      if (fromEnd && again) {
        again = false;
        e->Refresh();
      }
    };
    e->Refresh();
    ASSERT_TRUE(WaitFor([&] { return !again && !e->Searching(); }));
    EXPECT_EQ(endsSeen, fromEnd ? 2 : 1);
    EXPECT_EQ(e->ItemIdxCount(), 8);
    EXPECT_EQ(Dump(tree), TreeWithoutRoot);
  }
}

TEST_F(KLXSysNetworkEnumerator, FreeingTheTreeDetachesIt) {
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded);
    auto tree = std::make_unique<TKLXSysNetTreeView>(nullptr);
    auto e = Make();
    e->SetThreaded(threaded);
    e->SetDisplayControl(tree.get());
    if (threaded) {
      // The search the display control started ends first: a refresh waits
      // for a running worker, which the held network would keep forever.
      ASSERT_TRUE(WaitFor([&] { return !e->Searching(); }));
      net.hold = true;
      e->Refresh();
      net.hold = false;
    }
    tree.reset();  // a running worker hands no more nodes to it
    EXPECT_EQ(e->GetDisplayControl(), nullptr);
    EXPECT_FALSE(e->Searching());
    e->Refresh();
    ASSERT_TRUE(WaitFor([&] { return !e->Searching(); }));
    EXPECT_EQ(e->ItemIdxCount(), 8);
  }
}

TEST_F(KLXSysNetworkEnumerator, LoadingDefersTheSearchToLoaded) {
  for (bool autoRetrieve : {false, true}) {
    SCOPED_TRACE(autoRetrieve);
    FakeNet local;
    BuildNet(local);
    TKLXSysNetTreeView tree(nullptr);
    TKLXSysNetworkEnumerator e(nullptr);
    e.SetProvider(&local);
    e.IncludeState(csLoading);
    e.SetAutoRetrieve(autoRetrieve);
    e.SetScope(nsContext);
    e.SetShowRoot(true);
    e.SetDisplayControl(&tree);
    e.SetUsage({nuContainer});
    EXPECT_EQ(local.opens, 0);
    e.ExcludeState(csLoading);
    e.Loaded();
    EXPECT_EQ(local.opens, autoRetrieve ? 1 : 0);
    e.SetDisplayControl(nullptr);
  }
}

TEST(KLXSysNetMapping, DisplayScopeTypeAndUsage) {
  const std::pair<DWORD, TKLXSysNetDisplay> displays[] = {
      {0, ndGeneric}, {1, ndDomain}, {2, ndServer}, {3, ndShare}, {6, ndNetwork}, {8, ndShareAdmin},
      {11, ndNDSContainer}, {12, ndGeneric}, {0xFFFFFFFF, ndGeneric}};
  for (auto [value, display] : displays) EXPECT_EQ(KLXSysNetDisplayOf(value), display) << value;
  for (TKLXSysNetScope scope : {nsGlobal, nsContext, nsConnected, nsRemembered, nsRecent})
    EXPECT_EQ(KLXSysNetScopeOf(KLXSysNetScopeValue(scope)), scope);
  EXPECT_EQ(KLXSysNetScopeOf(0), nsGlobal);
  EXPECT_EQ(KLXSysNetTypeOf(7), nrAny);
  EXPECT_EQ(KLXSysNetUsageValue({}), 0u);
  EXPECT_EQ(KLXSysNetUsageValue({nuConnectable, nuContainer}), 3u);
  EXPECT_EQ(KLXSysNetUsageOf(2), TKLXSysNetUsages{nuContainer});
}

using KLXSysNetTreeView = VclTest;

TEST_F(KLXSysNetTreeView, IsAReadOnlySystemTreeWithItsImages) {
  TKLXSysNetTreeView tree(nullptr);
  EXPECT_TRUE(tree.GetReadOnly());
  EXPECT_EQ(tree.getKLXPackage(), TKLXPackageID{23});
  ASSERT_EQ(tree.GetImages(), tree.GetNetImages());
  EXPECT_EQ(tree.GetNetImages()->GetCount(), 14);
  EXPECT_EQ(tree.GetNetImages()->GetWidth(), 16);
}

// Without network traffic: the scopes of the shares this machine knows open
// (their lists are tested in KLXSysNetLocalTest), and a fixed host as the
// network's one server.
TEST(KLXSysNetSmbProvider, ScopesAndFixedHost) {
  TKLXSysNetSmbProvider smb(u"127.0.0.1", 1445);
  for (DWORD scope : {KLXNetScopeConnected, KLXNetScopeRemembered, KLXNetScopeRecent}) {
    void* local = smb.OpenEnum(scope, 0, 0, nullptr);
    EXPECT_NE(local, nullptr) << scope;
    smb.CloseEnum(local);
  }
  void* top = smb.OpenEnum(KLXNetScopeGlobal, 0, 0, nullptr);
  ASSERT_NE(top, nullptr);
  DWORD count = 0xFFFFFFFFu, size = 0x4000;
  std::vector<TKLXSysNetResource> entries;
  ASSERT_EQ(smb.EnumResource(top, count, entries, size), KLXNetNoError);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(entries[0].DisplayType, KLXNetDisplayNetwork);
  count = 0xFFFFFFFFu;
  EXPECT_EQ(smb.EnumResource(top, count, entries, size), KLXNetNoMoreItems);
  smb.CloseEnum(top);

  void* net = smb.OpenEnum(KLXNetScopeGlobal, 0, 0, &entries[0]);
  ASSERT_NE(net, nullptr);
  std::vector<TKLXSysNetResource> servers;
  count = 0xFFFFFFFFu;
  size = 8;  // too small for any entry
  EXPECT_EQ(smb.EnumResource(net, count, servers, size), KLXNetMoreData);
  EXPECT_GT(size, 8u);
  count = 0xFFFFFFFFu;
  ASSERT_EQ(smb.EnumResource(net, count, servers, size), KLXNetNoError);
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].RemoteName, u"\\\\127.0.0.1");
  EXPECT_EQ(servers[0].DisplayType, KLXNetDisplayServer);
  smb.CloseEnum(net);
}

}  // namespace

namespace {

// The enumerator on the SMB server that scripts/services.sh starts finds the
// shares the command-line client lists.
TEST(KLXSysNetSmbProvider, FindsTheSharesOfTheTestServer) {
  const char* host = std::getenv("ORV_TEST_SMB_HOST");
  const char* port = std::getenv("ORV_TEST_SMB_PORT");
  const char* conf = std::getenv("ORV_TEST_SMB_CONF");
  if (!host || !port || !conf) ORV_SKIP_WITHOUT_SERVICE() << "no SMB server (scripts/services.sh)";
  std::set<std::string> listed;
  const std::string command =
      std::string("smbclient -s '") + conf + "' -N -g -L " + host + " -p " + port + " 2>/dev/null";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string s(line);
      const std::size_t a = s.find('|');
      const std::size_t b = a == std::string::npos ? a : s.find('|', a + 1);
      if (b != std::string::npos) listed.insert(s.substr(a + 1, b - a - 1));
    }
    pclose(pipe);
  }
  ASSERT_TRUE(listed.count("daten") && listed.count("archiv"));

  TKLXSysNetSmbProvider smb(Utf8ToString(host), std::atoi(port));
  TKLXSysNetworkEnumerator e(nullptr);
  e.SetProvider(&smb);
  e.Refresh();
  const std::string prefix = std::string("\\\\") + host + "\\";
  std::set<std::string> found;
  for (int i = 1; i <= e.ItemIdxCount(); ++i) {
    TKLXSysNetItem* item = e.ItemIdx(i);
    if (item->Display != ndShare && item->Display != ndShareAdmin) continue;
    const std::string remote = StringToUtf8(item->RemoteName);
    ASSERT_EQ(remote.rfind(prefix, 0), 0u) << remote;
    found.insert(remote.substr(prefix.size()));
    if (remote.substr(prefix.size()) == "daten") {
      EXPECT_EQ(item->ResourceType, nrDisk);
      EXPECT_EQ(item->Comment, u"Daten");
    }
  }
  EXPECT_EQ(found, listed);
}

}  // namespace

namespace {

// The names and kinds of a level of the folder browser's network.
std::vector<std::string> ShellLevel(const std::vector<TShellNetEntry>& entries) {
  std::vector<std::string> out;
  for (const TShellNetEntry& e : entries) {
    const char* kind = e.Kind == TShellNetKind::Domain     ? "domain"
                       : e.Kind == TShellNetKind::Computer ? "computer"
                                                           : "share";
    out.push_back(std::string(kind) + " " + StringToUtf8(e.Name) + " " + StringToUtf8(e.RemoteName));
  }
  return out;
}

// A provider that cannot open anything, as the SMB browser without a network.
class ClosedNet : public IKLXSysNetProvider {
 public:
  void* OpenEnum(DWORD, DWORD, DWORD, const TKLXSysNetResource*) override { return nullptr; }
  DWORD EnumResource(void*, DWORD& count, std::vector<TKLXSysNetResource>&, DWORD&) override {
    count = 0;
    return KLXNetNoMoreItems;
  }
  void CloseEnum(void*) override {}
};

// The folder browser's network: below the provider's network its workgroups,
// their computers by name, and of the shares only those a folder can be in.
TEST(KLXSysNetShellSource, ListsWorkgroupsComputersAndFolderShares) {
  FakeNet net;
  BuildNet(net);
  net.children[u"WG2"] = {NetRes(KLXNetDisplayServer, KLXNetUsageContainer, u"\\\\СЕРВЕР-東")};
  net.children[u"\\\\S1"].push_back(
      NetRes(KLXNetDisplayShareAdmin, KLXNetUsageConnectable, u"\\\\S1\\C$", KLXNetTypeDisk));
  net.children[u"\\\\S1"].push_back(
      NetRes(KLXNetDisplayShare, KLXNetUsageConnectable, u"\\\\S1\\versteckt$", KLXNetTypeDisk));
  net.children[u"\\\\S1"].push_back(
      NetRes(KLXNetDisplayShare, KLXNetUsageConnectable, u"\\\\S1\\Dokumente 📁", KLXNetTypeDisk));
  // The first answer asks for a larger buffer than the source starts with.
  net.script[u"\\\\S1"] = {{KLXNetMoreData, 0x9000}};
  TKLXSysNetShellSource source(&net);

  const std::vector<TShellNetEntry> top = source.Children(nullptr);
  EXPECT_EQ(ShellLevel(top), (std::vector<std::string>{"domain WG WG", "domain WG2 WG2"}));
  ASSERT_EQ(top.size(), 2u);
  const std::vector<TShellNetEntry> computers = source.Children(&top[0]);
  EXPECT_EQ(ShellLevel(computers), std::vector<std::string>{"computer S1 \\\\S1"});
  EXPECT_EQ(ShellLevel(source.Children(&top[1])), std::vector<std::string>{"computer СЕРВЕР-東 \\\\СЕРВЕР-東"});
  ASSERT_EQ(computers.size(), 1u);
  EXPECT_EQ(ShellLevel(source.Children(&computers[0])),
            (std::vector<std::string>{"share data \\\\S1\\data", "share Dokumente 📁 \\\\S1\\Dokumente 📁"}));

  // An entry the source never handed out has nothing below it; a provider
  // that cannot open its network is a failure the dialog hears of.
  const TShellNetEntry stranger{TShellNetKind::Computer, u"X", u"\\\\X"};
  EXPECT_TRUE(source.Children(&stranger).empty());
  ClosedNet closed;
  TKLXSysNetShellSource none(&closed);
  EXPECT_THROW(none.Children(nullptr), Exception);
}

// The SMB browser as the folder browser's network, on the SMB server that
// scripts/services.sh starts: its disk shares as the command-line client lists them.
TEST(KLXSysNetShellSource, BrowsesTheTestServer) {
  const char* host = std::getenv("ORV_TEST_SMB_HOST");
  const char* port = std::getenv("ORV_TEST_SMB_PORT");
  const char* conf = std::getenv("ORV_TEST_SMB_CONF");
  if (!host || !port || !conf) ORV_SKIP_WITHOUT_SERVICE() << "no SMB server (scripts/services.sh)";
  std::vector<std::string> listed;
  const std::string command =
      std::string("smbclient -s '") + conf + "' -N -g -L " + host + " -p " + port + " 2>/dev/null";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      const std::string s(line);
      const std::size_t a = s.find('|');
      const std::size_t b = a == std::string::npos ? a : s.find('|', a + 1);
      if (b == std::string::npos || s.compare(0, a, "Disk") != 0) continue;
      const std::string name = s.substr(a + 1, b - a - 1);
      if (!name.empty() && name.back() != '$') listed.push_back("share " + name + " \\\\" + host + "\\" + name);
    }
    pclose(pipe);
  }
  ASSERT_FALSE(listed.empty());

  TKLXSysNetSmbProvider smb(Utf8ToString(host), std::atoi(port));
  TKLXSysNetShellSource source(&smb);
  const std::vector<TShellNetEntry> top = source.Children(nullptr);
  ASSERT_EQ(ShellLevel(top), std::vector<std::string>{std::string("computer ") + host + " \\\\" + host});
  std::vector<std::string> shares = ShellLevel(source.Children(&top[0]));
  std::sort(shares.begin(), shares.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(shares, listed);
}

}  // namespace
