// The memo dialog: TkfMemoDialog, a component that shows a memo or text
// field of a data set (or its own Lines) in a modal window with one
// multi-line text box, for viewing or editing; and its form TkfMemoDlg, with
// OK and Cancel, up to two buttons of the application, Ctrl+Enter and F2 to
// accept and a question before changes are thrown away. The published grid
// opens it for its memo cells; the record view's memo edits open it on F2.
#pragma once
#include <functional>
#include <memory>

#include "keyflow/grid/kfpubgrid.h"
#include "platform/vcl/Forms.h"

class TButton;
class TDataSource;
class TField;
class TFieldDataLink;
class TFont;
class TMemo;
class TPanel;
class TPopupMenu;
class TStrings;
class TkfMemoDlg;

using TkfMemoUserButtonEvent = std::function<void(TkfMemoDlg* Dialog, TMemo* Memo)>;
using TkfOnInitMemoDlgEvent = std::function<void(TkfMemoDlg* Dialog)>;

class TkfMemoDialog : public TComponent {
  ORV_CLASS(TkfMemoDialog, TComponent)

 public:
  explicit TkfMemoDialog(TComponent* AOwner);
  ~TkfMemoDialog() override;

  // Shows the dialog modally; true when it closed with OK. An editable
  // dialog writes the text back to the field (or Lines) on OK.
  virtual bool Execute();

  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value);
  TDataSource* GetDataSource() const;
  void SetDataSource(TDataSource* Value);
  String GetDataField() const;
  void SetDataField(const String& Value);
  TkfMemoAttributes GetMemoAttributes() const { return FMemoAttributes; }
  void SetMemoAttributes(TkfMemoAttributes Value) { FMemoAttributes = Value; }
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value) { FCaption = Value; }
  int GetDlgLeft() const { return FLeft; }
  void SetDlgLeft(int Value) { FLeft = Value; }
  int GetDlgTop() const { return FTop; }
  void SetDlgTop(int Value) { FTop = Value; }
  int GetDlgWidth() const { return FWidth; }
  void SetDlgWidth(int Value) { FWidth = Value; }
  int GetDlgHeight() const { return FHeight; }
  void SetDlgHeight(int Value) { FHeight = Value; }
  const String& GetUserButton1Caption() const { return FUserButton1Caption; }
  void SetUserButton1Caption(const String& Value) { FUserButton1Caption = Value; }
  const String& GetUserButton2Caption() const { return FUserButton2Caption; }
  void SetUserButton2Caption(const String& Value) { FUserButton2Caption = Value; }
  TStrings* GetLines() const { return FLines.get(); }
  void SetLines(TStrings* Value);

  TkfMemoUserButtonEvent OnUserButton1Click;
  TkfMemoUserButtonEvent OnUserButton2Click;
  TkfOnInitMemoDlgEvent OnInitDialog;
  TkfOnInitMemoDlgEvent OnCloseDialog;

  // The form while it is shown (from its first showing until it is freed).
  TkfMemoDlg* Form = nullptr;

 protected:
  virtual void DoInitDialog();
  virtual void DoCloseDialog();

 private:
  friend class TkfMemoDlg;

  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TFieldDataLink> FDataLink;
  TkfMemoAttributes FMemoAttributes{mSizeable, mWordWrap};
  String FCaption;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 561;
  int FHeight = 396;
  String FUserButton1Caption;
  String FUserButton2Caption;
  std::unique_ptr<TStrings> FLines;
};

class TkfMemoDlg : public TForm {
  ORV_CLASS(TkfMemoDlg, TForm)

 public:
  explicit TkfMemoDlg(TComponent* AOwner);

  TMemo* Memo = nullptr;
  TPanel* UserButtonPanel = nullptr;
  TButton* UserButton1 = nullptr;
  TButton* UserButton2 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  bool OKBtnpressed = false;
  // The wanted left, top, right and bottom of the window.
  TRect posRect{};
  bool changed = false;
  bool init = false;
  bool allowClose = false;
  std::unique_ptr<TFont> TempFont;
  String TempTitle;
  TkfMemoDialog* CallingComponent = nullptr;
  TButton* OKBtn = nullptr;
  TButton* CancelBtn = nullptr;

  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void ResizeControls(TObject* Sender);
  void FormShow(TObject* Sender);
  void MemoKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void MemoChange(TObject* Sender);
  void OKBtnClick(TObject* Sender);
  void UserButton1Click(TObject* Sender);
  void UserButton2Click(TObject* Sender);

 protected:
  void KeyPress(Char& Key) override;
};

// Registers the memo dialog with the published grid again (its hooks are the
// grid's from the start).
void kfRegisterMemoDialogWithGrid();
