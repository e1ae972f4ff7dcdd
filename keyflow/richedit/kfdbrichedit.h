// TkfDBRichEdit: the Keyflow rich edit bound to one field of a data set.
// Memo and blob fields hold rich text (a wide memo holds it as text), any
// other field is shown as plain text. A blob is loaded when it is to be
// shown (AutoDisplay), user changes mark the field modified, the content is
// written back when the record is posted (asking first when the user's
// editing took away section or page breaks), and inside a grid the control
// hands navigation keys to the grid and paints itself as a cell.
#pragma once
#include <memory>

#include "keyflow/richedit/kfrichedit.h"
#include "platform/data/DB.h"

class TkfController;

class TkfDBRichEdit : public TkfCustomRichEdit {
  ORV_CLASS(TkfDBRichEdit, TkfCustomRichEdit)

 public:
  explicit TkfDBRichEdit(TComponent* AOwner);
  ~TkfDBRichEdit() override;

  TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
  void SetDataSource(TDataSource* Value);
  String GetDataField() const { return FDataLink->GetFieldName(); }
  void SetDataField(const String& Value);
  bool GetReadOnlyProp() { return GetReadOnly(); }
  void SetReadOnly(bool Value);
  bool GetAutoDisplay() const { return FAutoDisplay; }
  void SetAutoDisplay(bool Value);
  TkfController* GetController() const { return FController; }
  void SetController(TkfController* Value);
  TFieldDataLink* GetDataLink() const { return FDataLink.get(); }
  // The field's content is in the window.
  bool GetMemoLoaded() const { return FMemoLoaded; }
  // Loading the field failed: the window shows no content of the field and takes no edits.
  bool GetLoadFailed() const { return FLoadFailed; }

  bool GetReadOnly() override;
  void BeginFieldEdit() override;
  void UpdateFieldData(TObject* Sender) override;
  bool IsContentLoaded() override { return FMemoLoaded; }
  TField* GetField() override { return FDataLink->GetField(); }
  void LoadMemo() override;
  // Loads the field's blob as plain text, then again as rich text at the selection.
  void LoadBlobStart(TField* Field, int NumPackets);
  // A new parent makes the window again: the field is loaded anew, not the window's content kept.
  void SetParent(TWinControl* AParent) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateWnd() override;
  void Dispatch(TMessage& M) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void Change() override;
  void CMEnter(TMessage& M) override;
  void CMExit(TMessage& M) override;
  void WMPaint(TMessage& M) override;
  void WMLButtonDblClk(TMessage& M) override;

 private:
  void HandleDataChange(TObject* Sender);
  void HandleEditingChange(TObject* Sender);
  bool IsBlobField() const;
  bool IsWideMemo() const;
  // Loads Field's content into Edit's window.
  static void LoadFieldInto(TkfCustomRichEdit* Edit, TField* Field);
  // Draws the content into DC as a grid cell does (from a hidden copy when bound).
  void PaintCopy(HDC DC);
  void Paste(TMessage& M);

  TkfController* FController = nullptr;
  std::unique_ptr<TFieldDataLink> FDataLink;
  bool FAutoDisplay = true;
  bool FMemoLoaded = false;
  bool FLoadFailed = false;
  // The lost breaks the user agreed to store the content without.
  int FBreaksAgreed = 0;
  String FDataSave;
  TkfDBRichEdit* FPaintControl = nullptr;
};
