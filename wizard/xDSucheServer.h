// The server search dialog: walks the network, shows it as a tree and the
// servers found as a list, and answers the server the user picked. The
// design is read from xDSucheServer.dfm.
//
// Made with CreateComponent<TDlgSucheServer>(owner) so that OnCreate runs.
// The caller sets iAppStyle and may point fFormFont and fFontGrids at fonts
// of its own (the dialog never frees those), shows the dialog modally and on
// mrOk takes sSelectedServer when it is not empty.
#pragma once
#include "klx/controls/KLXSysNetProvider.h"
#include <memory>

#include "platform/vcl/Forms.h"

class TCheckBox;
class TFont;
class TKLXPageControl;
class TKLXPanelFill;
class TKLXSpeedButton;
class TKLXSysNetItem;
class TKLXSysNetTreeView;
class TKLXSysNetworkEnumerator;
class TKLXTabSheet;
class TLabel;
class TListBox;
class TPanel;
class TRadioGroup;
class TSplitter;
class TTreeNode;

class TDlgSucheServer : public TForm {
  ORV_CLASS(TDlgSucheServer, TForm)

 public:
  explicit TDlgSucheServer(TComponent* AOwner);
  ~TDlgSucheServer() override;

  // Network elements reported by the current search.
  int iAnzahlElemente = 0;
  // Colour style, set by the caller.
  int iAppStyle = 0;
  // Fonts for the styling routine: the dialog's own until the caller points
  // them at its fonts.
  TFont* fFormFont = nullptr;
  TFont* fFontGrids = nullptr;
  // The chosen server, the dialog's result.
  String sSelectedServer;

  TKLXSysNetworkEnumerator* nenum = nullptr;
  TKLXPanelFill* panNavBar = nullptr;
  TKLXSpeedButton* btnRefresh = nullptr;
  TLabel* labProgVersion = nullptr;
  TKLXPanelFill* panAppBar = nullptr;
  TKLXSpeedButton* btnOK = nullptr;
  TKLXSpeedButton* btnAbbruch = nullptr;
  TKLXPageControl* KLXPageControl1 = nullptr;
  TKLXTabSheet* tsAnzeige = nullptr;
  TKLXTabSheet* tsOptionen = nullptr;
  TPanel* panNetzwerk = nullptr;
  TPanel* panNetzwerkKopf = nullptr;
  TKLXSysNetTreeView* nettv = nullptr;
  TSplitter* Splitter1 = nullptr;
  TPanel* panServer = nullptr;
  TPanel* panServerKopf = nullptr;
  TLabel* labSelectedServer = nullptr;
  TListBox* listboxServernamen = nullptr;
  TLabel* labInfoAnzeige = nullptr;
  TCheckBox* checkbox = nullptr;
  TCheckBox* chkShow = nullptr;
  TRadioGroup* rd = nullptr;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void btnRefreshClick(TObject* Sender);
  void nenumEnumStart(TObject* Sender);
  void nenumEnumItem(TObject* Sender, TKLXSysNetItem* Item);
  void nenumEnumEnd(TObject* Sender);
  void nettvChange(TObject* Sender, TTreeNode* Node);
  void listboxServernamenClick(TObject* Sender);
  void listboxServernamenDblClick(TObject* Sender);
  void btnOKClick(TObject* Sender);
  void btnAbbruchClick(TObject* Sender);
  void checkboxClick(TObject* Sender);
  void chkShowClick(TObject* Sender);
  void rdClick(TObject* Sender);

 protected:
  // Enter answers as OK, Escape as Abbruch: the dialog's buttons are speed
  // buttons, which take no keys themselves.
  void Dispatch(TMessage& M) override;

 private:
  // Shows the "searching" state: status line, hourglass, placeholder line.
  void ShowSearching();
  void SelectServer(const String& Name);
  // True when the list holds the servers of a finished search rather than
  // the placeholder line of a running one.
  bool FListHoldsServers = false;
  std::unique_ptr<TFont> FOwnFormFont;
  std::unique_ptr<TFont> FOwnGridFont;
  // The network the search walks: the SMB neighbourhood and the servers
  // announced over multicast DNS.
  std::unique_ptr<IKLXSysNetProvider> FMdnsProvider;
  std::unique_ptr<IKLXSysNetProvider> FNetProvider;
};
