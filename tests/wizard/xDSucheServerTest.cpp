// The server search dialog on a network held in memory: its design, the
// walk's report and server list, picking a server in the tree or the list,
// the modal results, the options that search again, and a dialog closed
// while its worker still walks.
#include "wizard/xDSucheServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "klx/controls/KLXPageControl.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/controls/KLXSysNetworkEnumerator.h"
#include "klx/controls/KLXSysTreeView.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TreeView.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/Threads.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/klx/controls/KLXSysNetTestSupport.h"

#include <X11/keysym.h>

namespace {


// A network per scope, containers named by their remote name ("" is the
// top). One entry per call; `passes` calls go through before the walk waits
// (-1: none waits), so that a test can keep a search running.
class FakeNet : public IKLXSysNetProvider {
 public:
  FakeNet() {
    auto& global = nets[KLXNetScopeGlobal];
    global[u""] = {NetRes(KLXNetDisplayNetwork, KLXNetUsageContainer, u"Net")};
    global[u"Net"] = {NetRes(KLXNetDisplayDomain, KLXNetUsageContainer, u"WG"),
                      NetRes(KLXNetDisplayDomain, KLXNetUsageContainer, u"WG2")};
    global[u"WG"] = {NetRes(KLXNetDisplayServer, KLXNetUsageContainer, u"\\\\SRV01"),
                     NetRes(KLXNetDisplayServer, KLXNetUsageContainer, u"\\\\SRV02")};
    global[u"\\\\SRV01"] = {NetRes(KLXNetDisplayShare, KLXNetUsageConnectable, u"\\\\SRV01\\daten", KLXNetTypeDisk)};
    global[u"WG2"] = {NetRes(KLXNetDisplayServer, KLXNetUsageContainer, u"\\\\SRV01")};
    nets[KLXNetScopeConnected][u""] = {NetRes(KLXNetDisplayServer, KLXNetUsageConnectable, u"\\\\SRV09")};
  }
  // Items of the global walk: Net, WG, \\SRV01, its share, \\SRV02, WG2, \\SRV01, its share.
  static constexpr int kGlobalItems = 8;

  void* OpenEnum(DWORD scope, DWORD, DWORD, const TKLXSysNetResource* container) override {
    return new Cursor{scope, container ? container->RemoteName : String()};
  }
  DWORD EnumResource(void* handle, DWORD& count, std::vector<TKLXSysNetResource>& entries, DWORD&) override {
    count = 0;
    for (;;) {
      int p = passes.load();
      if (p < 0) break;
      if (p > 0 && passes.compare_exchange_weak(p, p - 1)) break;
      if (p == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ++calls;
    auto* cursor = static_cast<Cursor*>(handle);
    std::lock_guard<std::mutex> guard(mutex);
    const auto& list = nets[cursor->scope][cursor->name];
    if (cursor->next >= list.size()) return KLXNetNoMoreItems;
    entries.push_back(list[cursor->next++]);
    count = 1;
    return KLXNetNoError;
  }
  void CloseEnum(void* handle) override { delete static_cast<Cursor*>(handle); }

  std::map<DWORD, std::map<String, std::vector<TKLXSysNetResource>>> nets;
  std::atomic<int> passes{-1};
  std::atomic<int> calls{0};

 private:
  struct Cursor {
    DWORD scope;
    String name;
    std::size_t next = 0;
  };
  std::mutex mutex;
};

std::vector<std::string> Lines(TListBox* list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list->GetItems()->GetCount(); ++i) lines.push_back(StringToUtf8(list->GetItems()->Get(i)));
  return lines;
}

// The first node with `text`, depth first.
TTreeNode* FindNode(TKLXSysNetTreeView* tree, const String& text) {
  std::function<TTreeNode*(TTreeNode*)> walk = [&](TTreeNode* node) -> TTreeNode* {
    if (node->GetText() == text) return node;
    for (int i = 0; i < node->Count(); ++i)
      if (TTreeNode* found = walk(node->Item(i))) return found;
    return nullptr;
  };
  for (int i = 0; i < tree->GetItems()->TopCount(); ++i)
    if (TTreeNode* found = walk(tree->GetItems()->Top(i))) return found;
  return nullptr;
}

const std::string kPlaceholder = "Liste wird erstellt...";
const std::string kSearching = "Netzwerk wird durchsucht, bitte warten...";

std::string Found(int count) {
  return "Suche beendet. Es wurden " + std::to_string(count) + " Netzwerk-Elemente gefunden.";
}

class DlgSucheServer : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    owner = NewForm();
    owner->GetFont()->SetName(u"Tahoma");
    owner->GetFont()->SetSize(10);
  }
  void TearDown() override {
    delete dlg;
    dlg = nullptr;
    VclTest::TearDown();
  }
  // The dialog as the main form makes it: its owner's font for both fonts.
  TDlgSucheServer* Make(int style = 10) {
    dlg = CreateComponent<TDlgSucheServer>(owner);
    dlg->nenum->SetProvider(&net);
    dlg->iAppStyle = style;
    dlg->fFormFont = owner->GetFont();
    dlg->fFontGrids = owner->GetFont();
    return dlg;
  }
  // Lets the worker's hand-overs run until the search has ended.
  bool WaitForEnd() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (dlg->nenum->Searching()) {
      if (std::chrono::steady_clock::now() > until) return false;
      CheckSynchronize(5);
    }
    return true;
  }
  // Shown, with its first search over.
  TDlgSucheServer* Searched() {
    Make();
    dlg->Show();
    EXPECT_TRUE(WaitForEnd());
    return dlg;
  }

  FakeNet net;
  TForm* owner = nullptr;
  TDlgSucheServer* dlg = nullptr;
};

TEST_F(DlgSucheServer, ReadsItsDesignAndReportsTheSearchWhenShown) {
  Make();
  EXPECT_EQ(dlg->GetName(), u"DlgSucheServer");
  EXPECT_EQ(dlg->GetCaption(), u"Server suchen");
  EXPECT_EQ(dlg->GetClientWidth(), 637);
  EXPECT_EQ(dlg->GetClientHeight(), 502);
  EXPECT_EQ(dlg->nenum->GetDisplayControl(), dlg->nettv);
  EXPECT_TRUE(dlg->nenum->GetThreaded());
  EXPECT_FALSE(dlg->nenum->GetAutoRetrieve());
  EXPECT_EQ(dlg->nenum->GetScope(), nsGlobal);
  EXPECT_EQ(dlg->nenum->ItemIdxCount(), 0) << "no search before the dialog is shown";
  EXPECT_FALSE(dlg->checkbox->GetChecked());
  EXPECT_EQ(dlg->rd->GetItemIndex(), 0);
  EXPECT_EQ(dlg->rd->GetItems()->GetCount(), 4);
  EXPECT_EQ(dlg->btnOK->GetImageIndex(), 1);
  EXPECT_EQ(dlg->btnAbbruch->GetImageIndex(), 2);
  EXPECT_EQ(dlg->btnRefresh->GetImageIndex(), 3);
  EXPECT_EQ(dlg->KLXPageControl1->GetActivePage(), dlg->tsAnzeige);
  EXPECT_EQ(dlg->listboxServernamen->GetParent()->GetParent(), dlg->tsAnzeige);

  // While the walk waits, the dialog says so and offers the placeholder line.
  net.passes = 2;
  dlg->Show();
  EXPECT_EQ(StringToUtf8(dlg->labInfoAnzeige->GetCaption()), kSearching);
  EXPECT_EQ(Lines(dlg->listboxServernamen), std::vector<std::string>{kPlaceholder});
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  EXPECT_EQ(dlg->labProgVersion->GetCaption(), u"11.13.8.15");
  EXPECT_EQ(dlg->GetFont()->GetName(), u"Tahoma") << "styled with the caller's font";
  net.passes = -1;
  ASSERT_TRUE(WaitForEnd());

  EXPECT_EQ(StringToUtf8(dlg->labInfoAnzeige->GetCaption()), Found(FakeNet::kGlobalItems));
  EXPECT_EQ(dlg->iAnzahlElemente, FakeNet::kGlobalItems);
  EXPECT_EQ(Screen->GetCursor(), crDefault);
  // Servers in the order found, without backslashes, duplicates kept.
  EXPECT_EQ(Lines(dlg->listboxServernamen), (std::vector<std::string>{"SRV01", "SRV02", "SRV01"}));
  EXPECT_NE(FindNode(dlg->nettv, u"\\\\SRV02"), nullptr);
  EXPECT_EQ(dlg->sSelectedServer, u"");

  // Refreshing searches the same network again and reports the same.
  dlg->btnRefresh->Click();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(dlg->iAnzahlElemente, FakeNet::kGlobalItems);
  EXPECT_EQ(Lines(dlg->listboxServernamen).size(), 3u);
}

TEST_F(DlgSucheServer, AnEmptyNetworkEndsAtOnceWithNoServers) {
  net.nets.clear();
  Searched();
  EXPECT_EQ(StringToUtf8(dlg->labInfoAnzeige->GetCaption()), Found(0));
  EXPECT_TRUE(Lines(dlg->listboxServernamen).empty());
}

TEST_F(DlgSucheServer, ServerNodesAndListLinesAreTaken) {
  // On one dialog, each case starting from no selection; the root comes last
  // as it searches again.
  struct Case {
    const char* name;
    std::function<void(TDlgSucheServer*)> act;
    const char16_t* expected;
  } cases[] = {
      {"server node", [](TDlgSucheServer* d) { d->nettv->SetSelected(FindNode(d->nettv, u"\\\\SRV02")); }, u"SRV02"},
      {"domain node", [](TDlgSucheServer* d) { d->nettv->SetSelected(FindNode(d->nettv, u"WG")); }, u""},
      {"share node", [](TDlgSucheServer* d) { d->nettv->SetSelected(FindNode(d->nettv, u"\\\\SRV01\\daten")); }, u""},
      {"a node of no found item",
       [](TDlgSucheServer* d) {
         TTreeNode* stray = d->nettv->GetItems()->Add(nullptr, u"\\\\STRAY");
         stray->SetData(reinterpret_cast<void*>(std::intptr_t{99}));
         d->nettv->SetSelected(stray);
       },
       u""},
      {"list line",
       [](TDlgSucheServer* d) {
         d->listboxServernamen->SetItemIndex(1);
         d->listboxServernamen->OnClick(d->listboxServernamen);
       },
       u"SRV02"},
      {"list without a selected line",
       [](TDlgSucheServer* d) {
         d->listboxServernamen->SetItemIndex(-1);
         d->listboxServernamen->OnClick(d->listboxServernamen);
       },
       u""},
      {"the root node",
       [](TDlgSucheServer* d) {
         d->chkShow->SetChecked(true);  // searches again with the root shown
         ASSERT_EQ(d->nettv->GetItems()->Top(0)->GetText(), u"Network");
         d->nettv->SetSelected(d->nettv->GetItems()->Top(0));
       },
       u""},
  };
  Searched();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg->sSelectedServer = String();
    dlg->labSelectedServer->SetCaption(String());
    c.act(dlg);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(dlg->sSelectedServer, c.expected);
    EXPECT_EQ(dlg->labSelectedServer->GetCaption(), c.expected);
    EXPECT_EQ(dlg->GetModalResult(), mrNone);
  }
}

TEST_F(DlgSucheServer, ButtonsAndDoubleClickAnswerTheModalResults) {
  Searched();
  dlg->btnAbbruch->Click();
  EXPECT_EQ(dlg->GetModalResult(), mrAbort);
  dlg->btnOK->Click();
  EXPECT_EQ(dlg->GetModalResult(), mrOk);

  // A double click on no line does nothing; on a line it takes it and closes with OK.
  dlg->SetModalResult(mrNone);
  dlg->listboxServernamen->SetItemIndex(-1);
  dlg->listboxServernamen->OnDblClick(dlg->listboxServernamen);
  EXPECT_EQ(dlg->GetModalResult(), mrNone);
  dlg->listboxServernamen->SetItemIndex(2);
  dlg->listboxServernamen->OnDblClick(dlg->listboxServernamen);
  EXPECT_EQ(dlg->GetModalResult(), mrOk);
  EXPECT_EQ(dlg->sSelectedServer, u"SRV01");
}

TEST_F(DlgSucheServer, ThePlaceholderLineIsNoServer) {
  Make();
  net.passes = 3;
  dlg->Show();
  // The worker has found the first items but is still walking.
  for (int i = 0; i < 20; ++i) CheckSynchronize(5);
  ASSERT_TRUE(dlg->nenum->Searching());
  ASSERT_EQ(Lines(dlg->listboxServernamen), std::vector<std::string>{kPlaceholder});
  dlg->listboxServernamen->SetItemIndex(0);
  dlg->listboxServernamen->OnClick(dlg->listboxServernamen);
  dlg->listboxServernamen->OnDblClick(dlg->listboxServernamen);
  EXPECT_EQ(dlg->sSelectedServer, u"");
  EXPECT_EQ(dlg->GetModalResult(), mrNone) << "a double click on the placeholder does not close";
  net.passes = -1;
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Lines(dlg->listboxServernamen).size(), 3u);
}

TEST_F(DlgSucheServer, TheOptionsSearchAgainAndReportOnlyThatSearch) {
  Searched();
  // Change the scope while a search is still half way: the report counts
  // only the elements of the search the new scope started.
  net.passes = 3;
  dlg->btnRefresh->Click();
  for (int i = 0; i < 20; ++i) CheckSynchronize(5);
  ASSERT_TRUE(dlg->nenum->Searching());
  net.passes = -1;
  dlg->rd->SetItemIndex(2);
  dlg->rd->OnClick(dlg->rd);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(dlg->nenum->GetScope(), nsConnected);
  EXPECT_EQ(dlg->iAnzahlElemente, 1);
  EXPECT_EQ(StringToUtf8(dlg->labInfoAnzeige->GetCaption()), Found(1));
  EXPECT_EQ(Lines(dlg->listboxServernamen), std::vector<std::string>{"SRV09"});

  // Inline searching, then the root: each change searches again.
  dlg->rd->SetItemIndex(0);
  dlg->rd->OnClick(dlg->rd);
  ASSERT_TRUE(WaitForEnd());
  dlg->checkbox->SetChecked(true);  // already threaded: no new search
  EXPECT_TRUE(dlg->nenum->GetThreaded());
  dlg->checkbox->SetChecked(false);
  EXPECT_FALSE(dlg->nenum->GetThreaded());
  EXPECT_FALSE(dlg->nenum->Searching()) << "an inline search is over when the click returns";
  EXPECT_EQ(dlg->iAnzahlElemente, FakeNet::kGlobalItems);
  dlg->chkShow->SetChecked(true);
  EXPECT_TRUE(dlg->nenum->GetShowRoot());
  EXPECT_EQ(dlg->nettv->GetItems()->Top(0)->GetText(), u"Network");
  EXPECT_EQ(StringToUtf8(dlg->labInfoAnzeige->GetCaption()), Found(FakeNet::kGlobalItems));
}

TEST_F(DlgSucheServer, ClosingWhileTheWorkerWalksStopsItFirst) {
  // The worker is held inside the provider with items handed over and more
  // to come; it is let go only once the dialog is being freed.
  Make();
  net.passes = 4;
  dlg->Show();
  for (int i = 0; i < 20; ++i) CheckSynchronize(5);
  ASSERT_TRUE(dlg->nenum->Searching());
  ASSERT_EQ(Screen->GetCursor(), crHourGlass);
  std::thread release([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    net.passes = -1;
  });
  delete dlg;
  dlg = nullptr;
  release.join();
  const int calls = net.calls;
  EXPECT_LT(calls, 12) << "the walk stopped";
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(net.calls, calls);
  EXPECT_EQ(Screen->GetCursor(), crDefault) << "no hourglass left behind";
  // The caller's font is still its own.
  EXPECT_EQ(owner->GetFont()->GetName(), u"Tahoma");
}

// Runs the dialog modally; `act` runs once inside the modal loop after the
// first search has ended.
TModalResult RunModal(TDlgSucheServer* dlg, std::function<void()> act) {
  const TNotifyEvent end = dlg->nenum->OnEnumEnd;
  bool posted = false;
  dlg->nenum->OnEnumEnd = [dlg, end, &posted](TObject* sender) {
    end(sender);
    if (!posted) PostMessage(dlg->GetHandle(), WM_USER, 0, 0);
    posted = true;
  };
  auto previous = dlg->GetWindowProc();
  dlg->SetWindowProc([&act, previous](TMessage& m) {
    if (m.Msg == WM_USER) act();
    previous(m);
  });
  const TModalResult result = dlg->ShowModal();
  dlg->SetWindowProc(previous);
  dlg->nenum->OnEnumEnd = end;
  return result;
}

// The screen point in the middle of a list line.
TPoint LineCenter(TListBox* list, int index) {
  const TRect r = list->ItemRect(index);
  return list->ClientToScreen(TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

TPoint CenterDSucheServer(TControl* c) { return c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2}); }

TEST_F(DlgSucheServer, ShownModallyAClickedServerAndOkAnswerIt) {
  Make();
  dlg->SetShowHint(false);
  const TModalResult result = RunModal(dlg, [this] {
    const TPoint line = LineCenter(dlg->listboxServernamen, 1);
    MouseClick(line.x, line.y);
    ProcessMessages();
    const TPoint ok = CenterDSucheServer(dlg->btnOK);
    MouseClick(ok.x, ok.y);
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(dlg->sSelectedServer, u"SRV02");
  delete dlg;

  // Abbruch answers mrAbort whatever was picked.
  Make();
  dlg->SetShowHint(false);
  EXPECT_EQ(RunModal(dlg, [this] {
              dlg->listboxServernamen->SetItemIndex(0);
              dlg->listboxServernamen->OnClick(dlg->listboxServernamen);
              const TPoint cancel = CenterDSucheServer(dlg->btnAbbruch);
              MouseClick(cancel.x, cancel.y);
            }),
            mrAbort);
}

using DlgSucheServerSdl = SdlDisplayTest;

TEST_F(DlgSucheServerSdl, AServerClickedOnTheDisplayIsTheAnswer) {
  RunOnSdlDisplay([](TXUser& user) {
    FakeNet net;
    auto* dlg = CreateComponent<TDlgSucheServer>(nullptr);
    dlg->nenum->SetProvider(&net);
    dlg->SetShowHint(false);
    bool clicked = false;
    const TModalResult result = RunModal(dlg, [&] {
      const TPoint line = LineCenter(dlg->listboxServernamen, 1);
      user.Click(line.x, line.y);
      clicked = PumpUntil([&] { return dlg->sSelectedServer == u"SRV02"; });
      const TPoint ok = CenterDSucheServer(dlg->btnOK);
      user.Click(ok.x, ok.y);
    });
    EXPECT_TRUE(clicked) << "the pointer's click took the line";
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(dlg->sSelectedServer, u"SRV02");
    EXPECT_EQ(dlg->labSelectedServer->GetCaption(), u"SRV02");
    delete dlg;
  });
}

// Enter answers as OK with the server picked, Escape as Abbruch, from the
// keyboard of the display, whichever control has the focus.
TEST_F(DlgSucheServerSdl, EnterAndEscapeAnswerOkAndAbbruch) {
  RunOnSdlDisplay([](TXUser& user) {
    struct Case {
      const char* what;
      unsigned long key;
      bool inTree;  // the keyboard in the network tree, else in the server list
      TModalResult result;
    } cases[] = {
        {"Escape in the list", XK_Escape, false, mrAbort},
        {"Enter in the list", XK_Return, false, mrOk},
        {"Enter in the tree", XK_Return, true, mrOk},
        {"Escape in the tree", XK_Escape, true, mrAbort},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      FakeNet net;
      auto* dlg = CreateComponent<TDlgSucheServer>(nullptr);
      dlg->nenum->SetProvider(&net);
      dlg->SetShowHint(false);
      bool picked = false, answered = false;
      const TModalResult result = RunModal(dlg, [&] {
        const TPoint line = LineCenter(dlg->listboxServernamen, 1);
        // Without a window manager nobody gives the window the keyboard.
        user.FocusWindowAt(line.x, line.y);
        user.Click(line.x, line.y);
        picked = PumpUntil([&] { return dlg->sSelectedServer == u"SRV02" && dlg->listboxServernamen->Focused(); });
        if (c.inTree) {
          dlg->nettv->SetFocus();
          PumpUntil([&] { return dlg->nettv->Focused(); });
        }
        user.PressKey(c.key);
        answered = PumpUntil([&] { return dlg->GetModalResult() != mrNone; });
        // A key that went unanswered must not leave the dialog open.
        if (!answered) dlg->SetModalResult(mrNone + 100);
      });
      EXPECT_TRUE(picked) << "the click did not pick the line";
      EXPECT_TRUE(answered) << "the key was not answered";
      EXPECT_EQ(result, c.result);
      if (c.result == mrOk) {
        EXPECT_EQ(dlg->sSelectedServer, u"SRV02");
      }
      delete dlg;
    }
  });
}

}  // namespace
