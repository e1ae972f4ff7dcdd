// TKLXCustomEdit: the edit engine with its text drawn on one line, scrolled
// sideways by a pixel offset, the caret placed after each move and mouse x
// coordinates mapped onto caret positions. An empty, unfocused edit shows
// its cue banner.
#pragma once
#include <functional>
#include <vector>

#include "klx/edits/KLXBaseEdit.h"

class TKLXCustomEdit : public TKLXBaseEdit {
  ORV_CLASS(TKLXCustomEdit, TKLXBaseEdit)

 public:
  explicit TKLXCustomEdit(TComponent* AOwner);

  const String& GetCueBanner() const { return FCueBanner; }
  void SetCueBanner(const String& Value);
  // The text as shown.
  String DisplayText() const { return FSpecialText.str(); }
  int CharFromX(int X) override;

 protected:
  int GetCharFromPosX(int X) override { return 0; }
  int GetLineFromPosY(int Y) override { return 0; }
  void UpdateCaret() override;
  void TextAssigned() override;
  void TextRead() override {}
  // The cue banner comes and goes with the focus.
  bool RepaintOnEnter() override { return ShowsCueBanner(); }
  bool RepaintOnExit() override { return ShowsCueBanner() || TKLXBaseEdit::RepaintOnExit(); }
  bool ShowsCueBanner() const { return FText.empty() && !FCueBanner.empty(); }
  // Keeps the paint rectangle as it is before embedded buttons take room.
  void AdjustPaintRect() override { FPaintRectWB = FPaintRect; }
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
  // Runs f with the control canvas set up to measure as the text is drawn.
  void Measure(const std::function<void(HDC)>& f);

  String FCueBanner;
  TKLXPrefixWidths FWidths;
  bool FWidthsValid = false;
  // The display text already follows the last edit.
  bool FDisplayInStep = false;
};
