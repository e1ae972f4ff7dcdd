// TkfRtfPreviewForm: the printed pages of a rich edit before they are
// printed. The text is split into printer pages once; one page at a time is
// drawn with its header and footer into a picture referenced to the printer
// and shown scaled in a scroll box, at a fixed zoom, the page's width or the
// whole page. Page Up and Page Down turn the pages; a range of pages prints.
#pragma once
#include <memory>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/RichEditClass.h"

class TCanvas;
class TLabel;
class TMetafile;
class TPaintBox;
class TPrintDialog;
class TScrollBox;
class TToolBar;
class TToolButton;
class TkfCustomRichEdit;
class TkfDBComboBox;
class TkfDBSpinEdit;

class TkfRtfPreviewForm : public TForm {
  ORV_CLASS(TkfRtfPreviewForm, TForm)

 public:
  explicit TkfRtfPreviewForm(TComponent* AOwner);
  ~TkfRtfPreviewForm() override;

  // Shows arichedit's pages in a modal preview.
  static void Preview(TkfCustomRichEdit* arichedit);
  // Takes the editor and shows its first page.
  void SetupPreview(TkfCustomRichEdit* arichedit);
  // Shows page i (from 0), splitting the text into pages first when that is not done.
  void ShowPage(int i);
  // Splits the text into printer pages.
  void Paginate();
  // Draws page i into the picture (or only measures it); answers the character after the page.
  int RenderPage(int i, bool Render);
  void DrawHeaderFooter(TCanvas* Canvas);
  // Lays out the paint box for the zoom chosen.
  void UpdateZoom();
  // Draws the picture as large as it fits into Area, keeping its proportions.
  void DrawMetafileFit(TCanvas* Canvas, const TRect& Area);

  void FormShow(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void PaintBox1Paint(TObject* Sender);
  void ZoomComboChange(TObject* Sender);
  void ScrollBox1Resize(TObject* Sender);
  void SpinEditChange(TObject* Sender);
  void ToolButton2Click(TObject* Sender);

  int GetNumPages() const { return NumPages; }
  // The character range of page i (from 0).
  const CHARRANGE& PageRange(int i) const { return FPages.at(static_cast<std::size_t>(i)); }
  int PageCapacity() const { return static_cast<int>(FPages.size()); }
  TMetafile* GetMetafile() const { return FMetafile.get(); }

  TToolBar* ToolBar1 = nullptr;
  TToolButton* ToolButton2 = nullptr;
  TkfDBComboBox* zoomCombo = nullptr;
  TToolButton* ToolButton5 = nullptr;
  TLabel* Label1 = nullptr;
  TkfDBSpinEdit* kfDBSpinEdit1 = nullptr;
  TScrollBox* ScrollBox1 = nullptr;
  TPaintBox* PaintBox1 = nullptr;
  TPrintDialog* PrintDialog = nullptr;

 private:
  void EnsureCapacity(int i);

  TkfCustomRichEdit* FRichedit = nullptr;
  std::unique_ptr<TMetafile> FMetafile;
  std::vector<CHARRANGE> FPages;
  TRect FPagerect;
  TRect FPrintRect;
  double FZoomFactor = 1.0;
  int NumPages = 0;
};
