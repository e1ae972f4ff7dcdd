// TKLXCustomEdit: the edit engine with its text drawn on one line, scrolled
// sideways by a pixel offset, the caret placed after each move and mouse x
// coordinates mapped onto caret positions. An empty, unfocused edit shows
// its cue banner. A strip of embedded buttons (CustomButtons) sits between
// the text and the right edge of the frame; a password character masks the
// text; AutoSize fits the height to the font.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "klx/core/KLXButtonBase.h"
#include "klx/edits/KLXBaseEdit.h"

class TKLXEditAutoComplete;
class TKLXSpecialButtons;

template <> PTypeInfo TypeInfoOf<TKLXEditOption>();
template <> PTypeInfo TypeInfoOf<TKLXEditOptions>();

using TKLXOnBtnClick = std::function<void(TObject* Sender, TObject* Btn, int Index)>;

class TKLXCustomEdit : public TKLXBaseEdit {
  ORV_CLASS(TKLXCustomEdit, TKLXBaseEdit)

 public:
  explicit TKLXCustomEdit(TComponent* AOwner);
  ~TKLXCustomEdit() override;

  const String& GetCueBanner() const { return FCueBanner; }
  void SetCueBanner(const String& Value);
  // The text as shown.
  String DisplayText() const { return FSpecialText.str(); }
  int CharFromX(int X) override;

  bool SelectionMayLeave() override { return FPasswordChar == 0 && TKLXBaseEdit::SelectionMayLeave(); }
  Char GetPasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(Char Value);
  void SetAutoSize(bool Value) override;
  // A masked text never reaches the clipboard.
  void CopyToClipboard() override;
  void CutToClipboard() override;
  TKLXSpecialButtons* GetCustomButtons() const { return FCustomButtons.get(); }
  void SetCustomButtons(TKLXSpecialButtons* Value);
  int GetCustomButtonWidth() const { return FCustomButtonWidth; }
  void SetCustomButtonWidth(int Value);
  TKLXUserButtonStyle GetCustomButtonsStyle() const { return FCustomButtonStyle; }
  virtual void SetCustomButtonsStyle(TKLXUserButtonStyle Value);
  bool GetCustomButtonParentCtlXP() const { return FCustomXP; }
  void SetCustomButtonParentCtlXP(bool Value);
  TKLXEditAutoComplete* GetAutoComplete() const { return FAutoComplete; }
  void SetAutoComplete(TKLXEditAutoComplete* Value);
  const TKLXOnBtnClick& GetOnBtnClick() const { return FOnBtnClick; }
  void SetOnBtnClick(TKLXOnBtnClick Value) { FOnBtnClick = std::move(Value); }

  // Clicks button Index when there is one.
  void BtnClick(int Index);
  // Fires OnBtnClick; the buttons call it after their own OnClick.
  virtual void DoBtnClick(TObject* Btn, int Index);
  // Makes the edit as wide as its text.
  virtual void CorrectWidth();
  virtual void AdjustHeight();
  virtual void UpdateButtonsTheme();
  void ImageListChange(TObject* Sender) override;

 protected:
  virtual String GetDisplayText();
  virtual bool IsTextEmpty() { return FText.empty(); }
  bool CanAutoSize(int& NewWidth, int& NewHeight) override { return false; }
  bool CanCopyPaste() override;
  void ProcessKey(WORD& Key, TShiftState Shift) override;
  // With in-place completion, Backspace takes the completed tail along.
  bool ExtendSelectionOnBack() override;
  void AfterTextChange() override;
  void Loaded() override;
  void DefineProperties(TFiler* Filer) override;
  void DoThemeChanged() override;
  int GetCharFromPosX(int X) override { return 0; }
  int GetLineFromPosY(int Y) override { return 0; }
  void UpdateCaret() override;
  void TextAssigned() override;
  void TextRead() override {}
  // The cue banner comes and goes with the focus.
  bool RepaintOnEnter() override { return ShowsCueBanner(); }
  bool RepaintOnExit() override { return ShowsCueBanner() || TKLXBaseEdit::RepaintOnExit(); }
  bool ShowsCueBanner() { return IsTextEmpty() && !FCueBanner.empty(); }
  // Takes the room of the buttons from the paint rectangle and places them.
  void AdjustPaintRect() override;
  void RepaintText(int From) override;
  void DoTextChange(int At) override;
  // Keep the display text and its widths in step with an edit, so that a
  // keystroke does not measure the whole text again.
  void DoDeleteText(int Pos, const String& S) override;
  void DoInsertText(int Pos, String& S) override;
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  virtual void PaintCueBanner(TCanvas* Canvas);
  virtual void PaintExtra(TCanvas* Canvas, const TRect& Rect) {}
  void PaintTextContent(const TKLXEditText& S);

  TRect FPaintRectWB{};
  TKLXEditText FSpecialText;
  bool FPainting = false;

 private:
  // Width of the first n characters of the display text, measured with the
  // face font and the caption's spacing; kept until the text or font changes.
  int PrefixWidth(int n);
  int TextStartX(int textWidth) const;
  // The range of characters [VisibleFrom, VisibleTo) that can be seen when
  // the text starts at x = left.
  int VisibleFrom(int left);
  int VisibleTo(int left);
  void InvalidateWidths() { FWidthsValid = false; }
  // Frames other than the window's own border, and themed frames, keep a
  // pixel between the buttons and the frame.
  bool ButtonsInset();
  void SetBorders();
  // Runs f with the control canvas set up to measure as the text is drawn.
  void Measure(const std::function<void(HDC)>& f);

  Char FPasswordChar = 0;
  std::unique_ptr<TKLXSpecialButtons> FCustomButtons;
  int FCustomButtonWidth = 16;
  TKLXUserButtonStyle FCustomButtonStyle = ubsIntegrated;
  TKLXEditAutoComplete* FAutoComplete = nullptr;
  // Watches the auto-complete component for the edit: the component ties and
  // unties its own free notifications with the edit while it works on it.
  TComponent* FAutoCompleteWatch = nullptr;
  TKLXOnBtnClick FOnBtnClick;
  bool FCustomXP = false;
  String FCueBanner;
  TKLXPrefixWidths FWidths;
  bool FWidthsValid = false;
  // The display text already follows the last edit.
  bool FDisplayInStep = false;
};
