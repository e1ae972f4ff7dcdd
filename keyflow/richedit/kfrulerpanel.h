// TkfRulerPanel: the ruler of the rich-text editor window. It draws a scale
// in inches or centimetres over the editor's text width and carries three
// marks, the left, right and first-line indents of the current paragraph;
// releasing a mark snaps it to the scale and sets the paragraph's indents.
#pragma once
#include "platform/vcl/ExtCtrls.h"

class TkfCustomRichEdit;
class TkfDBRichEdit;
class TkfTrackIcon;

class TkfRulerPanel : public TPanel {
  ORV_CLASS(TkfRulerPanel, TPanel)

 public:
  explicit TkfRulerPanel(TComponent* AOwner);

  // Sizes the ruler to the printed text width of DialogRichEdit's page.
  void UpdateSize(TkfCustomRichEdit* DialogRichEdit);
  // Moves the marks to the indents of the editor's current paragraph.
  void UpdateDragIcons();
  // A mark was released: it snaps to the scale and the paragraph takes the indents.
  void UpdateRulerProp(TObject* Sender);
  // The editor the ruler works for: the editor window's RichEdit1 when the
  // ruler sits on that window, else RichEdit.
  TkfCustomRichEdit* Editor() const;
  // (6, 4, Width - 6, Height - 4).
  void ResetRulerRect();

  TRect RulerRect;
  TkfTrackIcon* LeftDragButton = nullptr;
  TkfTrackIcon* RightDragButton = nullptr;
  TkfTrackIcon* FirstLineDragButton = nullptr;
  TkfDBRichEdit* RichEdit = nullptr;

 protected:
  void Paint() override;

 private:
  // Screen pixels per scale unit (an inch or a centimetre).
  double PixelsPerUnit() const;
  int PixelsToTwips(int Pixels) const;
  int TwipsToPixels(int Twips) const;
};

// The mark bitmaps of the ruler ("kfRulerUp", "kfRulerDown") among the program's resources.
void kfRegisterRulerBitmaps();
// The printed width of the page in inches: its physical width less the side margins.
double kfPrintedPageWidthInches(TkfCustomRichEdit* RichEdit);
