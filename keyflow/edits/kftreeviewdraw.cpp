// How the Keyflow tree view paints its nodes. The window keeps the layout
// (rows, indent, scrolling, item rectangles) and offers every item through
// its custom-draw notifications; the control answers that it draws the item
// itself and paints lines, expand button, image, check box or radio button,
// colours, text and focus rectangle. Painting goes to a picture of the
// client area that is copied to the window at once.
#include <algorithm>
#include <cstdlib>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/edits/kftreeview.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/Messages.h"
#include "platform/win/UxTheme.h"

namespace {

constexpr int kBuiltInStateWidth = 16;
constexpr int kImageColumnGap = 2;     // between the button column and the image
// Half of a row 14 pixels high would be 7, so the button gets 8 instead.
constexpr int kMinButtonSize = 8;
constexpr int kMaxLineInset = 6;       // of the line from the button column's left
constexpr int kMaxCheckHalf = 6;       // half the check box's side at most
constexpr int kBoldTextExtra = 4;      // a bold or italic label's highlight beyond its text
constexpr int kRowSelectRightGap = 4;  // a full-row highlight stops this short of the right edge
constexpr int kRowSelectLeftGap = 4;

// Theme parts of the tree glyph and the check and radio buttons.
constexpr int TVP_GLYPH = 2;
constexpr int GLPS_CLOSED = 1, GLPS_OPENED = 2;
constexpr int BP_RADIOBUTTON = 2, BP_CHECKBOX = 3;
enum : int {
  RBS_UNCHECKEDNORMAL = 1, RBS_UNCHECKEDHOT = 2, RBS_CHECKEDNORMAL = 5, RBS_CHECKEDHOT = 6, RBS_CHECKEDDISABLED = 8
};
enum : int {
  CBS_UNCHECKEDNORMAL = 1, CBS_UNCHECKEDHOT = 2, CBS_UNCHECKEDDISABLED = 4, CBS_CHECKEDNORMAL = 5,
  CBS_CHECKEDHOT = 6, CBS_CHECKEDDISABLED = 8
};

// The centre of a rectangle; an odd half height puts it one pixel lower.
int CentreY(const TRect& r) {
  // The extra pixel keeps the offset from the top even: a height of 18 gives 9 + 1 = 10, a height
  // of 16 gives 8. Dots set every second pixel from the row's top therefore meet the horizontal
  // line.
  const int half = r.Height() / 2;
  return r.top + half + (half % 2 != 0 ? 1 : 0);
}

// Every other pixel from P1 towards P2.
void DottedLine(TCanvas* canvas, int x1, int y1, int x2, int y2, TColor color) {
  const int dx = x2 - x1, dy = y2 - y1;
  const int e = std::max(std::abs(dx), std::abs(dy));
  // At least one step, so a line of length zero sets one pixel instead of dividing by zero. A
  // length of 17 gives 8 steps of 17 / 8 = 2 pixels each, and 9 dots.
  const int steps = std::max(1, e / 2);
  int x = x1, y = y1;
  for (int i = 0; i <= e; i += 2) {
    canvas->SetPixel(x, y, color);
    // Integer division drops the fraction, so a slanted line could miss its end; the callers pass
    // vertical and horizontal lines.
    x += dx / steps;
    y += dy / steps;
  }
}

void DrawThemePart(HWND wnd, const Char* classList, HDC dc, int part, int state, const TRect& r) {
  // Opened and closed on each call, so no theme handle has to be renewed when the theme changes.
  // Without theme data for the class nothing is drawn.
  HTHEME theme = OpenThemeData(wnd, classList);
  if (!theme) return;
  RECT rect{r.left, r.top, r.right, r.bottom};
  DrawThemeBackground(theme, dc, part, state, &rect, nullptr);
  CloseThemeData(theme);
}

// Image lists draw with any ILD_ style through their protected DoDraw.
struct ImageListAccess : TCustomImageList {
  using TCustomImageList::DoDraw;
};

// For example, 0x11 gives kfisSelected and kfisFocused. Bits above kfisIndeterminate are dropped.
TkfItemStates ItemStates(UINT cdis) {
  TkfItemStates states;
  for (int bit = kfisSelected; bit <= kfisIndeterminate; ++bit)
    if (cdis & (1u << bit)) states.Include(static_cast<TkfItemState>(bit));
  return states;
}

}  // namespace

// ---- geometry -----------------------------------------------------------------------------------

bool TkfCustomTreeView::HasImage(TkfTreeNode* Node) const { return FImages && Node->GetImageIndex() != -2; }

bool TkfCustomTreeView::HasCheckbox(TkfTreeNode* Node) const {
  return MultiSelectCheckboxNeeded(Node) || Node->GetCheckboxType() != kftvctNone;
}

// A multi-selection box counts whatever the state index is. A box of the node's own needs an index
// above 0. Without a box there must be a state image list with a picture at that index.
bool TkfCustomTreeView::HasStateImage(TkfTreeNode* Node) const {
  if (MultiSelectCheckboxNeeded(Node)) return true;
  const int state = Node->GetStateIndex();
  if (Node->GetCheckboxType() != kftvctNone) return state > 0;
  // The window keeps the state index in four bits, so a multiple of 16 would read as 0 there,
  // which means no state image.
  return FStateImages && state > 0 && state % 16 != 0 && state < FStateImages->GetCount();
}

int TkfCustomTreeView::StateWidth() const { return FStateImages ? FStateImages->GetWidth() : kBuiltInStateWidth; }

// The column left of the node's state slot and image, as wide as the indent:
// the node's expand button and its line sit in it.
TRect TkfCustomTreeView::ButtonColumn(TkfTreeNode* Node) const {
  // Works back from the label. With the label at 60, an indent of 19 and an image 16 wide, the
  // column starts as 41..60, moves 18 left to 23..42 and 1 right to 24..43. The image then covers
  // 43 to 59, one pixel short of the label. A state slot of 16 moves the column on to 8..27.
  const TRect text = Node->DisplayRect(true);
  const int indent = FIndent > 0 ? FIndent : const_cast<TkfCustomTreeView*>(this)->GetIndent();
  TRect c{text.left - indent, text.top, text.left, text.bottom};
  auto shift = [&c](int dx) {
    c.left += dx;
    c.right += dx;
  };
  if (HasImage(Node)) shift(-(FImages->GetWidth() + kImageColumnGap));
  const int state = Node->GetStateIndex();
  // Wider than HasStateImage alone: a state index that is not a multiple of 16 takes up a slot in
  // the window's layout even when there is no picture to draw in it.
  if (HasStateImage(Node) || (state > 0 && state % 16 != 0)) shift(-StateWidth());
  if (HasImage(Node)) shift(1);
  return c;
}

namespace {
// Both the vertical line and the expand button are centred here, so they stay aligned. A height of
// 16 gives 1 + 6 = 7 pixels from the left, a height of 12 gives 1 + 5 = 6.
int LineX(const TRect& column) { return column.left + 1 + std::min(column.Height() / 4 + 2, kMaxLineInset); }
}  // namespace

// ---- custom draw --------------------------------------------------------------------------------

void TkfCustomTreeView::CNCustomDraw(TMessage& M) {
  auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(M.LParam);
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      FIndent = static_cast<int>(SendMessage(FHandle, TVM_GETINDENT, 0, 0));
      FCanvas->SetHandle(cd->nmcd.hdc);
      FCanvas->GetFont()->Assign(GetFont());
      FCanvas->GetBrush()->Assign(GetBrush());
      InitStateImages();
      DisplayedItems = 0;
      // Without the item flag the window would not offer single items, and without the post-paint
      // flag the canvas would not be detached at the end of the pass.
      M.Result = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
      return;
    case CDDS_ITEMPREPAINT: {
      auto* node = reinterpret_cast<TkfTreeNode*>(cd->nmcd.lItemlParam);
      ++DisplayedItems;
      M.Result = CDRF_DODEFAULT;
      // An item without a node is left to the window's own drawing, although it has been counted.
      if (!node) return;
      const TkfItemStates state = ItemStates(cd->nmcd.uItemState);
      // All rows share one canvas, so each item starts from the control's font and colour and not
      // from what the row before left behind.
      FCanvas->GetFont()->Assign(GetFont());
      FCanvas->GetBrush()->SetColor(GetColor());
      if (state.Contains(kfisSelected)) {
        FCanvas->GetFont()->SetColor(clHighlightText);
        FCanvas->GetBrush()->SetColor(clHighlight);
      }
      // The canvas's own change handlers keep working; the control listens in.
      TFont* font = FCanvas->GetFont();
      TBrush* brush = FCanvas->GetBrush();
      // Copies, because the properties are overwritten below. The new handlers go in after the
      // colours above are set, so those assignments do not raise FCanvasChanged.
      const TNotifyEvent fontChange = font->OnChange, brushChange = brush->OnChange;
      auto unhook = [&] {
        font->OnChange = fontChange;
        brush->OnChange = brushChange;
      };
      font->OnChange = [this, fontChange](TObject* sender) {
        if (fontChange) fontChange(sender);
        CanvasChanged(sender);
      };
      brush->OnChange = [this, brushChange](TObject* sender) {
        if (brushChange) brushChange(sender);
        CanvasChanged(sender);
      };
      M.Result = CDRF_SKIPDEFAULT;
      if (FCanvasChanged) {
        FCanvasChanged = false;
        unhook();
        cd->clrText = ColorToRGB(FCanvas->GetFont()->GetColor());
        cd->clrTextBk = ColorToRGB(FCanvas->GetBrush()->GetColor());
        SelectObject(cd->nmcd.hdc, FCanvas->GetFont()->GetHandle());
        M.Result |= CDRF_NEWFONT;
      }
      const TRect text = node->DisplayRect(true);
      cd->nmcd.rc = RECT{text.left, text.top, text.right, text.bottom};
      try {
        CustomDrawNode(node, text, state);
        DrawNode(node, text, state);
        AfterCustomDraw(node);
      } catch (...) {
        // Needed on this path as well: handlers left in place would be taken for the canvas's own
        // at the next item and wrapped a second time.
        unhook();
        FCanvasChanged = false;
        throw;
      }
      unhook();
      FCanvasChanged = false;
      // The item post-paint stage asked for here has no case of its own and ends in the default
      // branch.
      M.Result |= CDRF_NOTIFYPOSTPAINT;
      return;
    }
    case CDDS_POSTPAINT:
      PaintEmptyArea();
      FCanvas->SetHandle(nullptr);
      M.Result = CDRF_DODEFAULT;
      return;
    default: M.Result = CDRF_DODEFAULT; return;
  }
}

// A state image list of a single image stands for the built-in check boxes.
void TkfCustomTreeView::InitStateImages() {
  // Clearing the list leaves a count of 0, so later passes return here and the swap is not
  // repeated. At design time the single image is left in place.
  if (!FStateImages || FStateImages->GetCount() != 1 || ComponentState().Contains(csDesigning)) return;
  FStateImages->Clear();
  SendMessage(FHandle, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(BuiltInStateImages()));
}

void TkfCustomTreeView::DoDrawText(TkfTreeNode* Node, const TRect& ARect, TkfItemStates AItemState,
                                   bool& DefaultDrawing) {
  // Set before the event, so the label is drawn when there is no handler or the handler leaves the
  // flag alone.
  DefaultDrawing = true;
  if (OnDrawText) OnDrawText(this, Node, ARect, AItemState, DefaultDrawing);
}

void TkfCustomTreeView::DoCalcNodeAttributes(TkfTreeNode* Node, TkfItemStates State) {
  if (OnCalcNodeAttributes) OnCalcNodeAttributes(this, Node, State);
}

// ---- one node -----------------------------------------------------------------------------------

void TkfCustomTreeView::SetNodeColors(TkfTreeNode* Node, TkfItemStates State) {
  TCanvas* canvas = FCanvas.get();
  canvas->GetFont()->Assign(GetFont());
  canvas->GetBrush()->SetColor(GetColor());
  TkfTreeNode* drop = GetDropTarget();
  const bool multi = FMultiSelectAttributes->GetEnabled();
  // With node A selected and node B the drop target, A yields false and B true. Without a target
  // the selected state alone decides.
  const bool selected = (State.Contains(kfisSelected) && (!drop || drop == Node)) || Node == drop;
  if (selected && !multi) {
    if (Focused()) {
      canvas->GetBrush()->SetColor(clHighlight);
      canvas->GetFont()->SetColor(clHighlightText);
    } else if (!FOptions.Contains(kftvoHideSelection)) {
      // Only the background changes here; the text keeps the colour of the control's font.
      canvas->GetBrush()->SetColor(FInactiveFocusColor == GetColor() ? clGray : FInactiveFocusColor);
    }
  } else if (multi && Node->GetMultiSelected()) {
    canvas->GetBrush()->SetColor(clHighlight);
    canvas->GetFont()->SetColor(clHighlightText);
  } else {
    canvas->GetBrush()->SetColor(GetColor());
    canvas->GetFont()->SetColor(GetFont()->GetColor());
  }
}

void TkfCustomTreeView::DrawLines(TkfTreeNode* Node, const TRect& Column) {
  TCanvas* canvas = FCanvas.get();
  const TRect row = Node->DisplayRect(false);
  const int rowCentre = CentreY(row);
  TRect column = Column;
  // Climbs from the node to its root. An ancestor gets a line through this row only if it has a
  // next sibling further down to connect to; the node itself always gets one.
  for (TkfTreeNode* a = Node; a; a = a->GetParent()) {
    const bool self = a == Node;
    TkfTreeNode* next = a->GetNextSibling();
    if (self || next) {
      const int x = LineX(column);
      int top = row.top, bottom = row.bottom;
      // Nothing lies above the tree's first node, so its line starts at the row's centre.
      if (self && a == FTreeNodes->GetFirstNode()) top = rowCentre;
      // The last sibling's line ends at its own stub: in a row 16 high, bottom - 7 is 9 below the
      // top, and the last dot falls on 8, the centre.
      if (self && !next) bottom = row.bottom - (row.Height() / 2 - 1);
      DottedLine(canvas, x, top, x, bottom, FLineColor);
    }
    // An ancestor's column lies one indent further left.
    column.left -= FIndent;
    column.right -= FIndent;
  }
  if (!FOptions.Contains(kftvoShowRoot) && Node->GetLevel() == 0) return;
  int from = Column.right;
  // Starts the stub a little further left, to keep it clear of the box.
  if (HasCheckbox(Node) && (HasStateImage(Node) || FMultiSelectAttributes->GetEnabled())) from -= 2;
  const int y = CentreY(Column);
  DottedLine(canvas, from, y, LineX(Column), y, FLineColor);
}

void TkfCustomTreeView::DrawExpandButton(TkfTreeNode* Node, const TRect& Column) {
  TCanvas* canvas = FCanvas.get();
  const TColor brushBefore = canvas->GetBrush()->GetColor();
  // A height of 16 gives size 8, half 4 and a box 9 pixels wide, an odd number, so the sign has a
  // true centre. With arm 2 its strokes run from 2 before to 2 after the centre, as LineTo leaves
  // out the end point.
  const int size = std::max(Column.Height() / 2, kMinButtonSize);
  const int half = size / 2;
  int x = LineX(Column), y = CentreY(Column);
  TRect box{x - half, y - half, x + half + 1, y + half + 1};
  const int arm = half / 2;
  if (FOptions.Contains(kftvoExpandButtons3D)) {
    const bool pushed = Down && MouseNode == Node;
    canvas->GetBrush()->SetColor(clBtnFace);
    canvas->FillRect(box);
    RECT frame{box.left, box.top, box.right + 1, box.bottom + 1};
    DrawFrameControl(canvas->GetHandle(), &frame, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? UINT{DFCS_PUSHED} : 0u));
    // Both sides go through ColorToRGB, so a system colour that resolves to white matches too.
    if (ColorToRGB(GetColor()) == ColorToRGB(clWhite)) {
      canvas->GetPen()->SetColor(clBtnFace);
      canvas->MoveTo(box.left - 1, box.bottom);
      canvas->LineTo(box.left - 1, box.top - 1);
      canvas->LineTo(box.right + 1, box.top - 1);
    }
    // Moves the sign by one pixel with the pressed button; the frame has already been drawn.
    if (pushed) {
      ++x;
      ++y;
      box = TRect{box.left + 1, box.top + 1, box.right + 1, box.bottom + 1};
    }
  } else if (kfUseThemes(this)) {
    // The theme glyph contains its own sign, so the strokes below are skipped. The brush has not
    // been touched on this path and needs no restoring.
    DrawThemePart(FHandle, u"TREEVIEW", canvas->GetHandle(), TVP_GLYPH,
                  Node->GetExpanded() ? GLPS_OPENED : GLPS_CLOSED, box);
    return;
  } else {
    canvas->GetBrush()->SetColor(clWhite);
    canvas->FillRect(box);
    canvas->GetBrush()->SetColor(clBtnShadow);
    canvas->FrameRect(box);
  }
  canvas->GetBrush()->SetColor(GetColor());
  canvas->GetPen()->SetColor(clBlack);
  canvas->MoveTo(box.left + arm, y);
  canvas->LineTo(box.right - arm, y);
  // The horizontal stroke alone is a minus; a collapsed node gets the vertical one as well and
  // shows a plus.
  if (!Node->GetExpanded()) {
    canvas->MoveTo(x, box.top + arm);
    canvas->LineTo(x, box.bottom - arm);
  }
  canvas->GetBrush()->SetColor(brushBefore);
}

void TkfCustomTreeView::DrawCheckbox(TkfTreeNode* Node, const TRect& Column) {
  TCanvas* canvas = FCanvas.get();
  // A height of 16 gives 4 + 2 = 6 and a box of 13 by 13 pixels; a height of 12 gives 3 + 2 = 5
  // and 11 by 11.
  const int b = std::min((Column.Height() / 2) / 2 + 2, kMaxCheckHalf);
  const int cy = CentreY(Column);
  const TRect box{Column.right + 1, cy - b, Column.right + 2 + 2 * b, cy + b + 1};
  // A paint pass brings no mouse position, so the live cursor is read to find out whether the
  // pointer is on this node's box.
  POINT cursor;
  GetCursorPos(&cursor);
  ::ScreenToClient(FHandle, &cursor);
  ClickedNode = GetNodeAt(cursor.x, cursor.y);
  const bool hot = ClickedNode == Node && GetHitTestInfoAt(cursor.x, cursor.y).Contains(kfhtOnStateIcon);
  const bool checked = Node->GetChecked(), grayed = Node->GetGrayed();
  if (kfUseThemes(this)) {
    int part, state;
    if (Node->IsRadioGroup()) {
      part = BP_RADIOBUTTON;
      if (!GetEnabled()) state = RBS_CHECKEDDISABLED;
      else if (checked) state = hot ? RBS_CHECKEDHOT : RBS_CHECKEDNORMAL;
      else state = hot ? RBS_UNCHECKEDHOT : RBS_UNCHECKEDNORMAL;
    } else {
      part = BP_CHECKBOX;
      if (grayed) state = checked ? CBS_CHECKEDDISABLED : CBS_UNCHECKEDDISABLED;
      else if (checked) state = hot ? CBS_CHECKEDHOT : CBS_CHECKEDNORMAL;
      else state = hot ? CBS_UNCHECKEDHOT : CBS_UNCHECKEDNORMAL;
    }
    DrawThemePart(FHandle, u"BUTTON", canvas->GetHandle(), part, state, box);
    return;
  }
  UINT flags = Node->IsRadioGroup() ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  if (FOptions.Contains(kftvoFlatCheckBoxes)) flags |= DFCS_FLAT;
  if (grayed) flags |= DFCS_INACTIVE;
  if (checked) flags |= DFCS_CHECKED;
  RECT r{box.left, box.top, box.right, box.bottom};
  DrawFrameControl(canvas->GetHandle(), &r, DFC_BUTTON, flags);
}

void TkfCustomTreeView::DrawImages(TkfTreeNode* Node, const TRect& Column, TkfItemStates State) {
  TCanvas* canvas = FCanvas.get();
  const bool stateImage = HasStateImage(Node);
  // A check box takes the state slot ahead of a picture from the state image list, even if the
  // node's index would be valid there.
  if (stateImage && HasCheckbox(Node)) {
    DrawCheckbox(Node, Column);
  } else if (stateImage && FStateImages) {
    FStateImages->Draw(canvas, Column.right, Column.top + (Column.Height() - FStateImages->GetHeight()) / 2,
                       Node->GetStateIndex());
  }
  const int image = Node->GetImageIndex();
  if (!FImages || image < 0 || image >= FImages->GetCount()) return;
  // The image follows the state slot when there is one; otherwise it starts directly at the
  // column's right edge.
  const int x = Column.right + (stateImage ? StateWidth() : 0);
  const bool selected = State.Contains(kfisSelected);
  const int selectedImage = Node->GetSelectedIndex();
  const int index = selected && selectedImage >= 0 && selectedImage < FImages->GetCount() ? selectedImage : image;
  TkfTreeNode* drop = GetDropTarget();
  UINT style = ILD_NORMAL;
  // A drop target on another node takes the blend from the selected node, in step with the row
  // colours.
  if (((selected && !drop) || Node == drop) && FImages->GetBlendColor() != clNone && !IsRowSelect())
    style = ILD_SELECTED;
  // ILD_SELECTED and ILD_BLEND50 are the same bit, so a node that is both selected and cut is
  // blended once.
  if (Node->GetCut()) style |= ILD_BLEND50;
  if (Node->GetOverlayIndex() >= 0) style |= INDEXTOOVERLAYMASK(Node->GetOverlayIndex() + 1);
  const int y = Column.top + (Column.Height() - FImages->GetHeight()) / 2;
  (FImages->*(&ImageListAccess::DoDraw))(index, canvas, x, y, style, true);
}

void TkfCustomTreeView::DrawNode(TkfTreeNode* Node, const TRect& Rect, TkfItemStates State) {
  TCanvas* canvas = FCanvas.get();
  // Brings the window's state bits in line with the node before ButtonColumn measures, because a
  // state slot moves the label.
  if (Node->GetStateIndexBits() != std::max(0, Node->GetStateIndex())) Node->SetStateIndex(Node->GetStateIndex());
  const TRect column = ButtonColumn(Node);
  // Lines come first so that the expand button covers the part that runs through it.
  if (FOptions.Contains(kftvoShowLines)) DrawLines(Node, column);
  if (FOptions.Contains(kftvoShowButtons) && Node->GetHasChildren()) DrawExpandButton(Node, column);
  // A non-zero index makes the window keep a slot for the box. The test stops each further paint
  // from setting the same index again.
  if (MultiSelectCheckboxNeeded(Node) && Node->GetStateIndex() != 1) Node->SetStateIndex(1);

  SetNodeColors(Node, State);
  const bool focused = Focused();
  const bool selected = State.Contains(kfisSelected);
  if (State.Contains(kfisHot) || (FOptions.Contains(kftvoAutoURL) && !Node->GetStringData().empty())) {
    if (!(selected && focused)) canvas->GetFont()->SetColor(clBlue);
    canvas->GetFont()->SetStyle(TFontStyles{fsUnderline});
  }
  DoCalcNodeAttributes(Node, State);
  canvas->Refresh();

  HDC dc = canvas->GetHandle();
  const String text = GetNodeText(Node);
  TRect r = Rect;
  const TFontStyles style = canvas->GetFont()->GetStyle();
  // The window measured the label in the control's own font, so a bold or italic text may need
  // more room. A measured width of 50 gives a highlight of 54.
  if (style.Contains(fsBold) || style.Contains(fsItalic)) {
    RECT calc{r.left, r.top, r.right, r.bottom};
    String measured = text;
    DrawTextEx(dc, measured.data(), static_cast<int>(measured.size()), &calc, DT_CALCRECT | DT_NOPREFIX, nullptr);
    r.right = r.left + (calc.right - calc.left) + kBoldTextExtra;
  }
  // Rectangle draws its outline with this pen, so on a focused row the outline merges with the
  // background.
  canvas->GetPen()->SetColor(GetColor());

  const bool multi = FMultiSelectAttributes->GetEnabled();
  TRect highlight = r;
  if (IsRowSelect()) {
    highlight.right = GetWidth() - kRowSelectRightGap;
    // Stretches the highlight left under the image and the state slot, each only if the node has
    // one.
    if (HasImage(Node)) highlight.left -= FImages->GetWidth();
    if (HasStateImage(Node)) highlight.left -= StateWidth();
    if (HasImage(Node) || HasStateImage(Node)) highlight.left -= kRowSelectLeftGap;
    // Offsets the pixel that the plain fill below takes off again, so the fill reaches the row's
    // bottom. With multiple selection that pixel stays free between neighbouring rows.
    if (!multi) highlight.bottom += 1;
  }

  const bool editing = IsEditing();
  if ((!editing || !selected) && canvas->GetBrush()->GetColor() != clNone && (!multi || Node->GetMultiSelected())) {
    if (State.Contains(kfisFocused)) {
      canvas->Rectangle(highlight);
    } else {
      TRect fill = highlight;
      fill.bottom -= 1;
      canvas->FillRect(fill);
    }
  }

  // Comes after the highlight, which in row-select mode would otherwise paint over the images.
  DrawImages(Node, column, State);

  r = TRect{r.left + 2, r.top + 1, r.right - 1, r.bottom - 1};
  dc = canvas->GetHandle();
  // Lets the highlight show through behind the letters; the opaque mode is set again at the end.
  SetBkMode(dc, TRANSPARENT);
  if (!editing || !selected) {
    bool defaultDrawing = true;
    DoDrawText(Node, r, State, defaultDrawing);
    if (defaultDrawing) {
      dc = canvas->GetHandle();
      SetBkColor(dc, ColorToRGB(canvas->GetBrush()->GetColor()));
      SetTextColor(dc, ColorToRGB(canvas->GetFont()->GetColor()));
      // A text running past the client area ends in an ellipsis at its edge.
      RECT tr{r.left, r.top, std::min<int>(r.right, GetClientWidth()), r.bottom};
      String shown = Node->GetText();
      DrawTextEx(dc, shown.data(), static_cast<int>(shown.size()), &tr, DT_NOPREFIX | DT_END_ELLIPSIS, nullptr);
      // A single-selection row highlight already marks the focused row, so the rectangle is left
      // out there.
      if (State.Contains(kfisFocused) && focused && (!IsRowSelect() || multi)) canvas->DrawFocusRect(highlight);
    }
  }
  SetBkMode(canvas->GetHandle(), OPAQUE);
}

// ---- paint message ------------------------------------------------------------------------------

void TkfCustomTreeView::WMPaintTree(TMessage& M) {
  if (FTreeNodes->FUpdateCount > 0) {
    TWinControl::Dispatch(M);
    return;
  }
  const bool skipErase = SkipErase;
  SkipErase = FTreeNodes->GetCount() > 0;
  try {
    // A device context in WParam means the caller wants the picture there, so the tree draws
    // straight into it without BeginPaint or a copy.
    if (M.WParam) {
      DefaultHandler(M);
    } else {
      const TRect client = GetClientRect();
      HDC screen = GetDC(nullptr);
      HDC memDC = CreateCompatibleDC(screen);
      // Made from the screen context, because a fresh memory context holds a monochrome bitmap and
      // would yield another. The minimum of 1 covers a client area without width or height.
      HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max(1, client.right), std::max(1, client.bottom));
      ReleaseDC(nullptr, screen);
      HGDIOBJ old = SelectObject(memDC, bitmap);
      PAINTSTRUCT ps;
      // Marks the update region as painted; without it the window would go on receiving WM_PAINT,
      // since the default handler draws into the memory context.
      HDC dc = BeginPaint(FHandle, &ps);
      try {
        // Carries the memory context in WParam, so the window paints there, and its custom-draw
        // notifications reach CNCustomDraw with that same context.
        TMessage paint{WM_PAINT, reinterpret_cast<WPARAM>(memDC), 0, 0};
        DefaultHandler(paint);
        RECT update{std::max(ps.rcPaint.left, client.left), std::max(ps.rcPaint.top, client.top),
                    std::min(ps.rcPaint.right, client.right), std::min(ps.rcPaint.bottom, client.bottom)};
        // An empty intersection copies the whole client area instead of nothing.
        if (update.right <= update.left || update.bottom <= update.top)
          update = RECT{client.left, client.top, client.right, client.bottom};
        if (dc)
          BitBlt(dc, update.left, update.top, update.right - update.left, update.bottom - update.top, memDC,
                 update.left, update.top, SRCCOPY);
      } catch (...) {
        EndPaint(FHandle, &ps);
        SelectObject(memDC, old);
        DeleteObject(bitmap);
        DeleteDC(memDC);
        throw;
      }
      EndPaint(FHandle, &ps);
      // The bitmap has to leave the context before it can be deleted. The exception path above
      // releases everything in the same order.
      SelectObject(memDC, old);
      DeleteObject(bitmap);
      DeleteDC(memDC);
    }
  } catch (...) {
    SkipErase = skipErase;
    throw;
  }
  SkipErase = skipErase;
}
