// The server search dialog.
#include "wizard/xDSucheServer.h"

#include "klx/controls/KLXSysNetMdns.h"

#include <cstdint>
#include <string_view>

#include "klx/controls/KLXPageControl.h"
#include "klx/controls/KLXPanelFill.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/controls/KLXSysNetworkEnumerator.h"
#include "klx/controls/KLXSysTreeView.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TreeView.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"
#include "wizard/xFileProcs.h"
#include "wizard/xFileProcsShell.h"
#include "wizard/xFormData.h"
#include "wizard/xStyle.h"

// The constructor hands this text to ReadWizardForm, which builds the dialog's controls from it.
std::string_view xDSucheServerFormText();

ORV_COMPONENT_IMPL_PUBLISHED(TDlgSucheServer, TForm) {
  using D = TDlgSucheServer;
  // The design refers to handlers and controls by these strings, so a name changed here must
  // change in the design as well. The fields start as nullptr and are filled when the design is
  // read.
  p.Method<TNotifyEvent>("FormCreate", &D::FormCreate)
      .Method<TNotifyEvent>("FormShow", &D::FormShow)
      .Method<TNotifyEvent>("btnRefreshClick", &D::btnRefreshClick)
      .Method<TNotifyEvent>("nenumEnumStart", &D::nenumEnumStart)
      .Method<TKLXSysNetItemEvent>("nenumEnumItem", &D::nenumEnumItem)
      .Method<TNotifyEvent>("nenumEnumEnd", &D::nenumEnumEnd)
      .Method<TTVChangedEvent>("nettvChange", &D::nettvChange)
      .Method<TNotifyEvent>("listboxServernamenClick", &D::listboxServernamenClick)
      .Method<TNotifyEvent>("listboxServernamenDblClick", &D::listboxServernamenDblClick)
      .Method<TNotifyEvent>("btnOKClick", &D::btnOKClick)
      .Method<TNotifyEvent>("btnAbbruchClick", &D::btnAbbruchClick)
      .Method<TNotifyEvent>("checkboxClick", &D::checkboxClick)
      .Method<TNotifyEvent>("chkShowClick", &D::chkShowClick)
      .Method<TNotifyEvent>("rdClick", &D::rdClick)
      .Field("nenum", &D::nenum)
      .Field("panNavBar", &D::panNavBar)
      .Field("btnRefresh", &D::btnRefresh)
      .Field("labProgVersion", &D::labProgVersion)
      .Field("panAppBar", &D::panAppBar)
      .Field("btnOK", &D::btnOK)
      .Field("btnAbbruch", &D::btnAbbruch)
      .Field("KLXPageControl1", &D::KLXPageControl1)
      .Field("tsAnzeige", &D::tsAnzeige)
      .Field("tsOptionen", &D::tsOptionen)
      .Field("panNetzwerk", &D::panNetzwerk)
      .Field("panNetzwerkKopf", &D::panNetzwerkKopf)
      .Field("nettv", &D::nettv)
      .Field("Splitter1", &D::Splitter1)
      .Field("panServer", &D::panServer)
      .Field("panServerKopf", &D::panServerKopf)
      .Field("labSelectedServer", &D::labSelectedServer)
      .Field("listboxServernamen", &D::listboxServernamen)
      .Field("labInfoAnzeige", &D::labInfoAnzeige)
      .Field("checkbox", &D::checkbox)
      .Field("chkShow", &D::chkShow)
      .Field("rd", &D::rd);
}

namespace {

const Char* const kSearching = u"Netzwerk wird durchsucht, bitte warten...";
const Char* const kPlaceholder = u"Liste wird erstellt...";

// "\\SRV01" as the server's plain name.
String ServerName(const String& RemoteName) { return StringReplace(RemoteName, u"\\\\", u"", rfReplaceAll); }

}  // namespace

// The design is read first because it sets nenum, which the last step here needs.
TDlgSucheServer::TDlgSucheServer(TComponent* AOwner) : TForm(AOwner) {
  ReadWizardForm(this, xDSucheServerFormText());
  // Where no browse master answers, the SMB neighbourhood is empty; servers
  // that announce their shares over multicast DNS are listed beside it.
  FMdnsProvider = std::make_unique<TKLXSysNetMdnsProvider>();
  // The merged provider is given a plain pointer to FMdnsProvider. FNetProvider is declared after
  // it in the class and is therefore destroyed before it; keep that order.
  FNetProvider = std::make_unique<TKLXSysNetMergedProvider>(KLXSysNetDefaultProvider(), FMdnsProvider.get(),
                                                             TKLXSysNetMdnsProvider::ProviderName());
  // The enumerator gets a plain pointer as well, which is why the destructor gives it the default
  // provider again before the members go.
  if (nenum) nenum->SetProvider(FNetProvider.get());
}

TDlgSucheServer::~TDlgSucheServer() {
  // A search still running would hand its items and its end to a dialog
  // whose controls are going: stop it while everything is still whole.
  if (nenum) {
    // Asked before CancelThread, while the answer still tells whether a search was running. With
    // OnEnumEnd taken off, nenumEnumEnd can no longer put the normal cursor back, so the
    // destructor does it below.
    const bool searching = nenum->Searching();
    nenum->OnEnumStart = nullptr;
    nenum->OnEnumItem = nullptr;
    nenum->OnEnumEnd = nullptr;
    nenum->CancelThread();
    // The dialog's own network goes with it; the enumerator outlives it a little.
    nenum->SetProvider(KLXSysNetDefaultProvider());
    if (searching && Screen) Screen->SetCursor(crDefault);
  }
  // The tree goes after this body has run; a change of selection on its way out must not reach
  // nettvChange.
  if (nettv) nettv->OnChange = nullptr;
}

// The pointers start at the dialog's own fonts, so FormShow has fonts to style with even if the
// caller sets none. The unique_ptr members keep ownership when the caller points them elsewhere.
void TDlgSucheServer::FormCreate(TObject*) {
  FOwnFormFont = std::make_unique<TFont>();
  FOwnGridFont = std::make_unique<TFont>();
  fFormFont = FOwnFormFont.get();
  fFontGrids = FOwnGridFont.get();
}

// Styling waits until here because the caller sets the style and fonts after the dialog is made.
// The result of an earlier showing is cleared before the new search starts.
void TDlgSucheServer::FormShow(TObject*) {
  labProgVersion->SetCaption(FileVersionText(orv::detail::ProgramFile()));
  sSelectedServer = String();
  labSelectedServer->SetCaption(String());
  ApplyAppStyle(this, iAppStyle, fFormFont, fFontGrids);
  btnRefreshClick(btnRefresh);
}

void TDlgSucheServer::ShowSearching() {
  labInfoAnzeige->SetCaption(kSearching);
  Screen->SetCursor(crHourGlass);
  // Cleared before the list changes, so that a click on the placeholder is not taken for a server.
  FListHoldsServers = false;
  listboxServernamen->GetItems()->Clear();
  listboxServernamen->GetItems()->Add(kPlaceholder);
}

// A search started in another way gets the same display from nenumEnumStart; showing it twice does
// no harm.
void TDlgSucheServer::btnRefreshClick(TObject*) {
  ShowSearching();
  nenum->Refresh();
}

void TDlgSucheServer::nenumEnumStart(TObject*) {
  iAnzahlElemente = 0;
  ShowSearching();
}

// Counts each element reported, not just servers: 3 servers and 5 other elements give 8 in the
// closing message but 3 lines in the list.
void TDlgSucheServer::nenumEnumItem(TObject*, TKLXSysNetItem*) { ++iAnzahlElemente; }

void TDlgSucheServer::nenumEnumEnd(TObject*) {
  labInfoAnzeige->SetCaption(u"Suche beendet. Es wurden " + IntToStr(iAnzahlElemente) +
                             u" Netzwerk-Elemente gefunden.");
  Screen->SetCursor(crDefault);
  TStrings* lines = listboxServernamen->GetItems();
  lines->BeginUpdate();
  lines->Clear();
  // The worker has ended: the flat list is complete.
  const int count = nenum->ItemIdxCount();
  // Item indexes start at 1; nettvChange treats 0 as a node without an item.
  for (int i = 1; i <= count; ++i) {
    const TKLXSysNetItem* item = nenum->ItemIdx(i);
    if (item && item->Display == ndServer) lines->Add(ServerName(item->RemoteName));
  }
  lines->EndUpdate();
  // Set last, once the placeholder is gone and the servers are in.
  FListHoldsServers = true;
}

void TDlgSucheServer::nettvChange(TObject*, TTreeNode* Node) {
  if (!Node) return;
  // The node's data is not a pointer to an item but the item's index stored in pointer width,
  // hence the cast through intptr_t.
  const auto index = static_cast<int>(reinterpret_cast<std::intptr_t>(Node->GetData()));
  if (index == 0) return;
  // ItemIdx takes the list's lock: a worker may still be appending.
  const TKLXSysNetItem* item = nenum->ItemIdx(index);
  // Selecting something other than a server leaves the earlier choice in place.
  if (item && item->Display == ndServer) SelectServer(ServerName(item->RemoteName));
}

void TDlgSucheServer::SelectServer(const String& Name) {
  sSelectedServer = Name;
  labSelectedServer->SetCaption(Name);
}

void TDlgSucheServer::listboxServernamenClick(TObject*) {
  // While a search runs the list holds only the placeholder line, no server.
  if (!FListHoldsServers) return;
  const int index = listboxServernamen->GetItemIndex();
  if (index < 0) return;
  SelectServer(listboxServernamen->GetItems()->Get(index));
}

void TDlgSucheServer::listboxServernamenDblClick(TObject*) {
  // Without this test a double click on the placeholder or on empty space would close the dialog
  // with OK and whatever name was chosen before.
  if (!FListHoldsServers || listboxServernamen->GetItemIndex() < 0) return;
  // Takes the name from the list again, since a selection in the tree may have replaced it.
  listboxServernamenClick(listboxServernamen);
  btnOKClick(btnOK);
}

void TDlgSucheServer::Dispatch(TMessage& M) {
  // Keys no focused control wants reach the form as dialog keys.
  if (M.Msg == CM_DIALOGKEY && (M.WParam == VK_RETURN || M.WParam == VK_ESCAPE) && GetKeyState(VK_MENU) >= 0) {
    if (M.WParam == VK_RETURN)
      btnOKClick(btnOK);
    else
      btnAbbruchClick(btnAbbruch);
    // Marks the key as handled. With Alt held, GetKeyState is negative and the key goes on to
    // TForm instead.
    M.Result = 1;
    return;
  }
  TForm::Dispatch(M);
}

// Closes even when no server was chosen; the caller has to check sSelectedServer for empty.
void TDlgSucheServer::btnOKClick(TObject*) { SetModalResult(mrOk); }

// sSelectedServer keeps its value here, so the caller must go by the modal result.
void TDlgSucheServer::btnAbbruchClick(TObject*) { SetModalResult(mrAbort); }

void TDlgSucheServer::checkboxClick(TObject*) { nenum->SetThreaded(checkbox->GetChecked()); }

void TDlgSucheServer::chkShowClick(TObject*) { nenum->SetShowRoot(chkShow->GetChecked()); }

void TDlgSucheServer::rdClick(TObject*) {
  const int index = rd->GetItemIndex();
  // The index is cast straight to the scope, so the entries of rd must stand in the order of
  // TKLXSysNetScope. An index outside that range, such as -1 for no selection, changes nothing.
  if (index < nsGlobal || index > nsRemembered) return;
  nenum->SetScope(static_cast<TKLXSysNetScope>(index));
}
