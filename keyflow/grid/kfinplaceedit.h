// TkfInplaceEdit: the text editor the data grid lays over its current cell.
// Beyond the platform grid's editor it checks the current field's picture
// mask and regular expression while the user types, shows an invalid text in
// the error colours of the international settings and reports every check
// to the grid's OnCheckValue; it also hands navigation keys to the grid,
// turns Enter into Tab on request and wraps its text.
#pragma once
#include <memory>

#include "platform/vcl/Grids.h"

class TkfCustomDBGrid;
class TkfDBPicture;
class TkfRegexMask;

class TkfInplaceEdit : public TInplaceEdit {
  ORV_CLASS(TkfInplaceEdit, TInplaceEdit)

 public:
  explicit TkfInplaceEdit(TComponent* AOwner);
  ~TkfInplaceEdit() override;

  TkfDBPicture* GetPicture() const { return FkfPicture.get(); }
  TkfRegexMask* GetRegexMask() const { return FRegexMask.get(); }
  bool GetWordWrap() const { return FWordWrap; }
  // Recreates the window, also when the value stays.
  void SetWordWrap(bool Value);
  bool GetUsePictureMask() const { return FUsePictureMask; }

  // The picture check of a text, reported to the grid's OnCheckValue.
  bool IsValidPictureValue(const String& s);
  bool HavePictureMask() const;
  virtual void ApplyValidationColors(bool valid);
  // clNone puts the saved colours back; other colours are set. The saved
  // colours are forgotten either way.
  virtual void ResetValidationColors(TColor ForeColor, TColor BackColor);
  virtual void DoRefreshValidationDisplay(bool valid);
  // Checks a text (empty: the editor's own) against both masks.
  virtual void DoRefreshValidationDisplay(const String& input);

  TkfCustomDBGrid* ParentGrid = nullptr;

 protected:
  void BoundsChanged() override;
  void UpdateContents() override;
  bool IsMultiLine() const override;
  bool WrapsWords() const override { return FWordWrap; }
  bool WantsReturns() const override { return false; }
  void Dispatch(TMessage& M) override;
  void WMSetFocus(TMessage& M) override;
  void CMFontChanged(TMessage& M) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  // The grid keeps the text as it is typed, so that a write reads it.
  void Change() override;

 private:
  // The text typing Key would leave.
  String ProspectiveText(Char Key);
  void ReportCheck(bool valid);
  // The key would make the text longer than a positive MaxLength allows.
  bool BeyondMaxLength(const String& T);

  std::unique_ptr<TkfDBPicture> FkfPicture;
  std::unique_ptr<TkfRegexMask> FRegexMask;
  bool FWordWrap = false;
  bool FUsePictureMask = false;
  TColor OrigForeColor = clNone;
  TColor OrigBackColor = clNone;
};
