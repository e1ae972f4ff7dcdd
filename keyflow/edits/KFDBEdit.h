// The Keyflow edit family's base: TkfCustomMaskEdit, the masked edit with a
// picture mask (TkfDBPicture, checked by TkfPictureValidator) and a
// regular-expression mask (TkfRegexMask), checked while typing and when the
// focus leaves, with validation colours and OnCheckValue; and
// TkfDBCustomEdit / TkfDBEdit, the edit bound to one field of a data set
// (or unbound, with its own date/time kind and display format).
#pragma once
#include <array>
#include <functional>
#include <memory>

#include "keyflow/common/KFEditFrame.h"
#include "platform/data/DB.h"
#include "platform/vcl/MaskEdit.h"

class TkfController;
class TkfCustomMaskEdit;
class TkfDBCustomEdit;

// The picture-mask settings of an edit. With PictureMaskFromDataSet and a
// bound edit whose data set keeps picture masks, mask and auto-fill are the
// data set's entry for the field.
class TkfDBPicture : public TPersistent {
  ORV_CLASS(TkfDBPicture, TPersistent)

 public:
  explicit TkfDBPicture(TkfCustomMaskEdit* related = nullptr);

  bool GetPictureMaskFromDataSet() const { return FPictureMaskFromDataSet; }
  void SetPictureMaskFromDataSet(bool value) { FPictureMaskFromDataSet = value; }
  String GetPictureMask() const;
  void SetPictureMask(const String& value);
  bool GetAutoFill() const;
  void SetAutoFill(bool value);
  bool GetAllowInvalidExit() const;
  void SetAllowInvalidExit(bool value);
  // The mask comes from the data set (see above).
  bool IsDatasetMask() const;
  void Assign(const TPersistent* source) override;

  TkfCustomMaskEdit* RelatedComponent = nullptr;

 private:
  friend class TkfDBCustomEdit;
  bool FPictureMaskFromDataSet = true;
  String FPictureMask;
  bool FAutoFill = true;
  bool FAllowInvalidExit = false;
};

// A regular expression the whole text must match.
class TkfRegexMask : public TPersistent {
  ORV_CLASS(TkfRegexMask, TPersistent)

 public:
  explicit TkfRegexMask(TComponent* related = nullptr) : RelatedComponent(related) {}
  void Assign(const TPersistent* source) override;

  String Mask;
  bool CaseSensitive = false;
  bool AllowInvalidExit = false;
  String ErrorMessage;  // empty: the default message of TkfIntl
  TComponent* RelatedComponent = nullptr;
};

using TkfValidateEvent = std::function<void(TObject* Sender, bool PassesPictureTest)>;

// Shows the colours of a failed check on Edit (ForeColor other than clNone),
// or gives the edit back the colours it had before (OrigFore and OrigBack,
// clNone when nothing was changed); both are then forgotten.
void kfResetValidationColors(TControl* Edit, TColor& OrigFore, TColor& OrigBack, TColor ForeColor, TColor BackColor);

class TkfCustomMaskEdit : public TCustomMaskEdit {
  ORV_CLASS(TkfCustomMaskEdit, TCustomMaskEdit)

 public:
  explicit TkfCustomMaskEdit(TComponent* AOwner);
  ~TkfCustomMaskEdit() override;

  TkfDBPicture* GetPicture() { return FkfPicture.get(); }
  void SetPicture(TkfDBPicture* value) { FkfPicture->Assign(value); }
  TkfRegexMask* GetRegexMask() const { return FRegexMask.get(); }
  void SetRegexMask(TkfRegexMask* value) { FRegexMask->Assign(value); }
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  bool GetWantReturns() const { return FWantReturns; }
  void SetWantReturns(bool value) { FWantReturns = value; }
  bool GetShowVertScrollBar() const { return FShowVertScrollBar; }
  void SetShowVertScrollBar(bool value);
  bool GetUsePictureMask() const { return FUsePictureMask; }
  void SetUsePictureMask(bool value) { FUsePictureMask = value; }
  bool GetMaskStoreLiteralTemplate() const { return FMaskStoreLiteralTemplate; }
  void SetMaskStoreLiteralTemplate(bool value) { FMaskStoreLiteralTemplate = value; }
  TkfEditFrame* GetFrame() const { return FFrame.get(); }
  void SetFrame(TkfEditFrame* value) { FFrame->Assign(value); }
  TkfController* GetController() const { return FController; }
  void SetController(TkfController* value);

  // A picture mask is in use: UsePictureMask and a non-empty mask.
  bool HavePictureMask();
  // S is empty, there is no picture, or the picture takes S as complete.
  bool IsValidPictureValue(const String& s);
  static bool IsValidPictureMask(const String& s);
  static bool IsValidRegexMask(const String& s);
  bool IsValidRegexValue(const String& s);
  // Completes the text through the picture, whatever the result.
  void ApplyMask();
  // The text holds nothing but the platform mask's literals and blanks.
  bool JustHaveLiteralTemplate();
  bool Is3DBorder() const { return true; }

  virtual bool IsOwnerDraw() { return false; }
  virtual bool HasCustomDraw() { return false; }
  virtual void SetEditRect();
  virtual void DoCheckValue(bool valid);
  virtual void DoValidationError(const String& msg);
  virtual void ApplyValidationColors(bool valid);
  virtual void ResetValidationColors(TColor foreColor, TColor backColor);
  virtual void DoRefreshValidationDisplay(bool valid);
  // An empty input tests the current text.
  virtual void DoRefreshValidationDisplay(const String& input);
  void DoRefreshValidationDisplay(const Char*) = delete;

  TkfValidateEvent OnCheckValue;
  // Behaviour switches of hosts: 0 no space retry while typing into a
  // picture; 2 the button click of a combo; 3 Enter and Escape stay with the
  // edit; 4 typed characters are not tested against the field; 6 set when
  // the field was marked modified.
  std::array<bool, 7> Patch{};
  bool DoExitPictureError = false;
  bool ModifiedInKeyPress = false;
  bool SetModifiedInChangeEvent = false;
  TColor OrigForeColor = clNone;
  TColor OrigBackColor = clNone;

 protected:
  // Puts the data set into edit mode before a typed key changes the text; nothing here.
  virtual void EnsureEditing() {}
  // The field named in messages; none here.
  virtual TField* ErrorField() { return nullptr; }
  // The data set and field a picture may come from; none here.
  virtual TDataSet* PictureDataSet() { return nullptr; }
  virtual String PictureDataField() { return String(); }
  friend class TkfDBPicture;

  bool IsMultiLine() const override { return GetBorderStyle() == bsNone || FWordWrap; }
  // An enabled frame takes the place of the border.
  bool DrawsBorder() const override { return GetBorderStyle() == bsSingle && !FFrame->GetEnabled(); }
  void CMFontChanged(TMessage& M) override;
  bool WrapsWords() const override { return FWordWrap; }
  bool WantsReturns() const override { return FWantReturns; }
  void CreateWnd() override;
  void WMSize(TMessage& M) override;
  void KeyPress(Char& Key) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void DoExit() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The text after typing Key at the caret (Backspace deletes).
  String NewTextOfKey(Char key);

 private:
  std::unique_ptr<TkfDBPicture> FkfPicture;
  std::unique_ptr<TkfRegexMask> FRegexMask;
  bool FWordWrap = false;
  bool FUsePictureMask = true;
  bool FWantReturns = false;
  bool FShowVertScrollBar = false;
  std::unique_ptr<TkfEditFrame> FFrame;
  bool FMaskStoreLiteralTemplate = false;
  TkfController* FController = nullptr;
};

enum TkfEditDataType { kfDefault, kfEdtDate, kfEdtTime, kfEdtDateTime };
enum TkfEditAlignment { eaLeftAlignEditing, eaRightAlignEditing };
template <> PTypeInfo TypeInfoOf<TkfEditDataType>();
template <> PTypeInfo TypeInfoOf<TkfEditAlignment>();

class TkfDBCustomEdit : public TkfCustomMaskEdit {
  ORV_CLASS(TkfDBCustomEdit, TkfCustomMaskEdit)

 public:
  explicit TkfDBCustomEdit(TComponent* AOwner);
  ~TkfDBCustomEdit() override;

  TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
  void SetDataSource(TDataSource* value);
  String GetDataField() const { return FDataLink->GetFieldName(); }
  void SetDataField(const String& value);
  TField* GetField() const { return FDataLink->GetField(); }
  TFieldDataLink* GetDataLink() const { return FDataLink.get(); }
  // The data link's read-only flag (the window's own state is the edit's).
  bool GetReadOnly() const { return FDataLink->GetReadOnly(); }
  void SetReadOnly(bool value);
  bool GetAutoFillDate() const { return FAutoFillDate; }
  void SetAutoFillDate(bool value) { FAutoFillDate = value; }
  TkfEditDataType GetUnboundDataType() const { return FDataType; }
  void SetUnboundDataType(TkfEditDataType value) { FDataType = value; }
  TAlignment GetUnboundAlignment() const { return FUnboundAlignment; }
  void SetUnboundAlignment(TAlignment value);
  double GetUnboundValue();
  void SetUnboundValue(double value);
  int GetEpochYear() const { return FEpochYear; }
  void SetEpochYear(int value) { FEpochYear = value; }
  TkfEditAlignment GetEditAlignment() const { return FEditAlignment; }
  void SetEditAlignment(TkfEditAlignment value) { FEditAlignment = value; }
  const String& GetDisplayFormat() const { return FDisplayFormat; }
  virtual void SetDisplayFormat(const String& value) { FDisplayFormat = value; }
  bool GetDisableThemes() const { return FDisableThemes; }
  void SetDisableThemes(bool value) { FDisableThemes = value; }
  bool GetHasFocus() const { return FFocused; }

  TkfDBPicture* GetPicture();
  void SetPicture(TkfDBPicture* value);

  // Sets the text and marks it modified.
  void InitText(const String& val);
  // Writes the edit into the record; on failure the edit takes the focus
  // back with its text selected and its modified flag as it was.
  void UpdateRecord();
  // Escape: the field's value (bound) or the text on entering (unbound) comes back.
  virtual void Reset();
  void SetModifiedState(bool value);

  virtual void UpdateData();
  virtual String GetEffectiveDisplayFormat();
  virtual bool EffectiveReadOnly();
  virtual void DataChange();
  virtual bool IsTextBlobField();
  virtual bool CanEditText() { return true; }
  virtual String GetDisplayText() { return TCustomMaskEdit::GetText(); }
  virtual bool GetShowButton() { return false; }
  virtual bool GetDroppedDown() { return false; }
  virtual bool GetFieldMapText(const String& storeValue, String& res) { return false; }
  void EditingChange();
  bool EditCanModify();

  bool IsDateEdit() const;
  bool IsTimeEdit() const;
  bool IsDateTimeEdit() const;

  // Transparency in effect: the frame is transparent and in effect, and the
  // form is not being designed.
  bool isTransparentEffective();
  // The alignment the text is shown with while the edit is not focused.
  TAlignment EffectiveAlignment();
  // The text area without the button.
  virtual TRect GetTextClientRect();
  virtual void DrawEditText(TCanvas* canvas, TRect rect, UINT flags, const String& text, int x, int y);
  virtual void PaintFrame(TCanvas* canvas);
  virtual void AfterPaint() {}
  virtual void DrawFocusRect(const TRect& rect);
  // The width of a button at the right edge (none here) and the last column of the text area.
  virtual int ButtonWidth() { return 0; }
  virtual int TextRightEdge() { return GetClientWidth() - 1; }
  bool GetMouseInControl() const { return FMouseInControl; }

 protected:
  void Paint() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void CMMouseEnter(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;
  virtual void DoMouseEnter();
  virtual void DoMouseLeave();
  // The edit paints its text itself rather than through the platform edit.
  bool NeedsCustomPaint();
  void CustomPaint(HDC copyDC, int cellHeight);
  // The parent is a TkfDBGrid that has the focus.
  bool FocusedGridCase();
  void EnsureEditing() override;
  TField* ErrorField() override { return GetField(); }
  TDataSet* PictureDataSet() override;
  String PictureDataField() override { return GetDataField(); }
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Change() override;
  void CMEnter(TMessage& M) override;
  void CMExit(TMessage& M) override;
  void DoEnter() override;
  void KeyPress(Char& Key) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void Dispatch(TMessage& M) override;
  // A paste, of the clipboard's text or the primary selection: the record
  // goes into edit mode for it, as for a typed character.
  void PasteText(const String& Text) override;
  // The writable state of the window (the platform edit's ReadOnly).
  bool WindowReadOnly() const { return TCustomEdit::GetReadOnly(); }
  void SetWindowReadOnly(bool value) { TCustomEdit::SetReadOnly(value); }
  // Space in a date or time edit fills in the next part of today's date or
  // the current time; true when it took the key.
  bool DateFill(Char& Key);
  // The parent when it is a grid (TCustomGrid by class name), else nullptr.
  TWinControl* ParentGrid() const;
  // Hands a key to the parent grid: the grid takes the focus and handles it.
  void GiveKeyToGrid(WORD& Key, TShiftState Shift);
  void SetFocused(bool value);
  // The parent is of the named class or a descendant of it.
  bool ParentIs(const String& className) const;

 private:
  void ResetMaxLength();
  // A string field's length becomes the limit of an edit that has none.
  void TakeFieldLength(TField* field);

  std::unique_ptr<TFieldDataLink> FDataLink;
  TAlignment FAlignment = taLeftJustify;
  TAlignment FUnboundAlignment = taLeftJustify;
  String StartValue;
  bool FAutoFillDate = true;
  TkfEditDataType FDataType = kfDefault;
  int FEpochYear = 0;
  TkfEditAlignment FEditAlignment = eaLeftAlignEditing;
  String FDisplayFormat;
  bool FDisableThemes = false;
  bool FFocused = false;
  bool FMouseInControl = false;
};

class TkfDBEdit : public TkfDBCustomEdit {
  ORV_CLASS(TkfDBEdit, TkfDBCustomEdit)

 public:
  explicit TkfDBEdit(TComponent* AOwner) : TkfDBCustomEdit(AOwner) {}
};
