// Combo and spin buttons, their glyph images and the shared glyph lists.
#include "keyflow/edits/kfcombobutton.h"

#include <algorithm>

#include "keyflow/common/KFDrawUtils.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

ORV_CLASS_IMPL(TGlyphList, TImageList)
ORV_CLASS_IMPL(TGlyphCache, TObject)
ORV_CLASS_IMPL(TkfComboButtonGlyph, TObject)
ORV_CLASS_IMPL(TkfComboButtonActionLink, TControlActionLink)
ORV_CLASS_IMPL(TkfComboButtonEffects, TkfButtonEffects)

namespace {
// One cell for each of the four button states. TkfComboButton::SetNumGlyphs clamps to this limit,
// while TkfComboButtonGlyph::SetGlyph treats a strip of more cells as a single image.
constexpr int kMaxGlyphs = 4;
// Brush where the monochrome source is set, the destination elsewhere.
constexpr DWORD kBrushWhereSet = 0x00E20746;

// Null until the first glyph image is needed, and null again once a glyph is destroyed with no
// list left, so callers of kfGlyphCache must check the result.
TGlyphCache* gGlyphCache = nullptr;
int gButtonCount = 0;

TGlyphCache& GlyphCache() {
  if (!gGlyphCache) gGlyphCache = new TGlyphCache();
  return *gGlyphCache;
}

// Paints brush colour on dst wherever the monochrome mask is set.
void PaintThroughMask(TCanvas* dst, int x, int y, TBitmap* mask, TColor brush) {
  dst->GetBrush()->SetColor(brush);
  HDC dc = dst->GetHandle();
  // A blit from a monochrome bitmap turns 0 bits into the text colour and 1 bits into the
  // background colour. Black and white give the raster operation pure zeros and ones; other
  // colours would mix brush and destination bits.
  const COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
  const COLORREF bk = SetBkColor(dc, RGB(255, 255, 255));
  BitBlt(dc, x, y, mask->GetWidth(), mask->GetHeight(), mask->GetCanvas()->GetHandle(), 0, 0, kBrushWhereSet);
  SetTextColor(dc, text);
  SetBkColor(dc, bk);
}

// A monochrome mask of source, set where source has colour.
void MaskOfColor(TBitmap& mask, TBitmap& source, TColor color) {
  mask.SetMonochrome(true);
  mask.SetSize(source.GetWidth(), source.GetHeight());
  HDC src = source.GetCanvas()->GetHandle();
  // A blit from colour to monochrome sets the pixels that equal the source's background colour and
  // clears the rest, so the colour sought becomes the background for this copy.
  const COLORREF old = SetBkColor(src, static_cast<COLORREF>(ColorToRGB(color)) & 0xFFFFFF);
  BitBlt(mask.GetCanvas()->GetHandle(), 0, 0, source.GetWidth(), source.GetHeight(), src, 0, 0, SRCCOPY);
  SetBkColor(src, old);
}

// The 8x8 checker of a down button in a group.
HBRUSH CheckerBrush() {
  TBitmap pattern(8, 8);
  TCanvas* c = pattern.GetCanvas();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) c->SetPixel(x, y, (x + y) % 2 == 0 ? clBtnFace : clBtnHighlight);
  // The brush keeps its own copy of the pattern, so the bitmap may go at return. The caller owns
  // the brush and must free it with DeleteObject.
  return CreatePatternBrush(pattern.GetHandle());
}
}  // namespace

TGlyphCache* kfGlyphCache() { return gGlyphCache; }
int kfComboButtonCount() { return gButtonCount; }

// ---- TGlyphList

TGlyphList::TGlyphList(int width, int height) : TImageList(nullptr, width, height) {}

// Takes the first free slot and grows the list only when none is free. With slots used, free, used
// it returns 1 and the list keeps its size.
int TGlyphList::AllocateIndex() {
  const auto free = std::find(FUsed.begin(), FUsed.end(), false);
  int index = static_cast<int>(free - FUsed.begin());
  if (free == FUsed.end()) {
    // Beyond the slots: one more empty image, and the map covers it.
    TBitmap empty(GetWidth(), GetHeight());
    index = TImageList::Add(&empty, nullptr);
    if (FUsed.size() <= static_cast<std::size_t>(index)) FUsed.resize(static_cast<std::size_t>(index) + 1, false);
  }
  FUsed[static_cast<std::size_t>(index)] = true;
  return index;
}

int TGlyphList::AddMasked(TBitmap* image, TColor maskColor) {
  const int index = AllocateIndex();
  ReplaceMasked(index, image, maskColor);
  ++FCount;
  return index;
}

// Frees the slot but leaves the image in place until AddMasked reuses it, so the other indexes
// don't shift. An index out of range or already free is ignored, which keeps FCount from dropping
// twice.
void TGlyphList::Delete(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= FUsed.size() || !FUsed[static_cast<std::size_t>(index)]) return;
  FUsed[static_cast<std::size_t>(index)] = false;
  --FCount;
}

// ---- TGlyphCache

TGlyphCache::~TGlyphCache() {
  for (TGlyphList* list : FGlyphLists) delete list;
}

// Glyphs with cells of equal size share one list. The cache owns it, so a glyph hands it back
// through ReturnList and must not delete it.
TGlyphList* TGlyphCache::GetList(int width, int height) {
  for (auto it = FGlyphLists.rbegin(); it != FGlyphLists.rend(); ++it)
    if ((*it)->GetWidth() == width && (*it)->GetHeight() == height) return *it;
  FGlyphLists.push_back(new TGlyphList(width, height));
  return FGlyphLists.back();
}

// A list with images of another glyph stays. Deleting at zero relies on a glyph adding an image as
// soon as it takes a list, so that no glyph is left pointing to an empty one.
void TGlyphCache::ReturnList(TGlyphList* list) {
  if (!list || list->Count() != 0) return;
  const auto it = std::find(FGlyphLists.begin(), FGlyphLists.end(), list);
  if (it == FGlyphLists.end()) return;
  FGlyphLists.erase(it);
  delete list;
}

// ---- TkfComboButtonGlyph

TkfComboButtonGlyph::TkfComboButtonGlyph(TControl* comboButton)
    : ComboButton(comboButton), FOriginal(std::make_unique<TBitmap>()) {
  FOriginal->OnChange = [this](TObject* sender) { GlyphChanged(sender); };
}

TkfComboButtonGlyph::~TkfComboButtonGlyph() {
  // The handler captures this, so it is cut before teardown. Invalidate must run before the cache
  // check below, because returning the list is what can leave the cache empty.
  FOriginal->OnChange = nullptr;
  Invalidate();
  // The last glyph gone with no list left: the cache goes too.
  if (gGlyphCache && gGlyphCache->Empty()) {
    delete gGlyphCache;
    gGlyphCache = nullptr;
  }
}

// Images are given back before the list, since ReturnList keeps a list that still has some. An
// index of -1 makes CreateButtonGlyph build that state again on demand.
void TkfComboButtonGlyph::Invalidate() {
  for (int& index : FIndexs) {
    if (index != -1 && FGlyphList) FGlyphList->Delete(index);
    index = -1;
  }
  if (FGlyphList && gGlyphCache) gGlyphCache->ReturnList(FGlyphList);
  FGlyphList = nullptr;
}

void TkfComboButtonGlyph::GlyphChanged(TObject*) {
  FTransparentColor = FOriginal->GetTransparentColor();
  Invalidate();
  if (OnChange) OnChange(this);
}

void TkfComboButtonGlyph::SetGlyph(TBitmap* value) {
  Invalidate();
  // The copy announces the change itself.
  FOriginal->Assign(value);
  if (value && value->GetHeight() > 0) {
    FTransparentColor = value->GetTransparentColor();
    // A width that is a multiple of the height is read as a row of square cells: 32x16 gives 2.
    // 80x16 would give 5, over the limit, and counts as 1. Other shapes keep the current count.
    if (value->GetWidth() % value->GetHeight() == 0) {
      int glyphs = value->GetWidth() / value->GetHeight();
      if (glyphs > kMaxGlyphs) glyphs = 1;
      SetNumGlyphs(glyphs);
    }
  }
}

void TkfComboButtonGlyph::SetNumGlyphs(TNumGlyphs value) {
  // Zero must not get through: CreateButtonGlyph and CalcButtonLayout divide by FNumGlyphs.
  if (value == FNumGlyphs || value <= 0) return;
  Invalidate();
  FNumGlyphs = value;
  GlyphChanged(FOriginal.get());
}

// Returns the list index of the state's image, built on first use and kept in FIndexs until
// Invalidate. An empty bitmap, or one with fewer pixels across than cells, gives -1.
int TkfComboButtonGlyph::CreateButtonGlyph(TButtonState state) {
  // A pressed cell exists only from three cells up. With fewer, bsDown shares the image of bsUp
  // instead of storing a second copy.
  if (state == bsDown && FNumGlyphs < 3) state = bsUp;
  if (FIndexs[state] != -1) return FIndexs[state];
  const int width = FOriginal->GetWidth(), height = FOriginal->GetHeight();
  if (width == 0 || height == 0) return -1;
  const int cellWidth = width / FNumGlyphs;
  if (cellWidth == 0) return -1;
  if (!FGlyphList) FGlyphList = GlyphCache().GetList(cellWidth, height);
  // The state's number is the cell's position. In a 64x16 strip of 4 cells, state 3 reads x from
  // 48 to 64; with 2 cells it falls back to cell 0.
  const int cell = static_cast<int>(state) < FNumGlyphs ? static_cast<int>(state) : 0;
  TBitmap image(cellWidth, height);
  const TRect bounds{0, 0, cellWidth, height};
  const TRect source = Bounds(cell * cellWidth, 0, cellWidth, height);
  const bool fixed = FOriginal->GetTransparentMode() == tmFixed;
  // Without a fixed transparent colour the cell's bottom-left pixel is transparent.
  const auto maskColor = [&](TBitmap& b) { return fixed ? FTransparentColor : b.GetCanvas()->GetPixel(0, height - 1); };
  switch (state) {
    case bsUp:
    case bsDown:
    case bsExclusive:
      image.GetCanvas()->CopyRect(bounds, FOriginal->GetCanvas(), source);
      FIndexs[state] = FGlyphList->AddMasked(&image, maskColor(image));
      break;
    case bsDisabled: {
      TBitmap cellImage(cellWidth, height);
      cellImage.GetCanvas()->CopyRect(bounds, FOriginal->GetCanvas(), source);
      TCanvas* c = image.GetCanvas();
      if (FNumGlyphs > 1) {
        // The glyph's own disabled cell in the system's colours.
        image.GetCanvas()->CopyRect(bounds, cellImage.GetCanvas(), bounds);
        const TColor transparent = maskColor(cellImage);
        const std::pair<TColor, TColor> remap[] = {
            {clWhite, clBtnHighlight}, {clGray, clBtnShadow}, {transparent, clBtnFace}};
        // The masks come from cellImage, which stays unchanged, while the painting goes to image.
        // A pixel recoloured by one pair is therefore not caught again by a later one.
        for (const auto& [from, to] : remap) {
          TBitmap mask;
          MaskOfColor(mask, cellImage, from);
          PaintThroughMask(c, 0, 0, &mask, to);
        }
      } else {
        // Embossed: the glyph's shape, highlight one pixel right and down, shadow on top.
        TBitmap mono;
        mono.Assign(&cellImage);
        mono.GetCanvas()->GetBrush()->SetColor(clBlack);
        mono.SetMonochrome(true);
        c->GetBrush()->SetColor(clBtnFace);
        c->FillRect(bounds);
        PaintThroughMask(c, 1, 1, &mono, clBtnHighlight);
        PaintThroughMask(c, 0, 0, &mono, clBtnShadow);
      }
      // Both branches leave the background in the button face colour, so that colour is the mask
      // here, whatever the glyph's own transparent colour was.
      FIndexs[state] = FGlyphList->AddMasked(&image, ColorToRGB(clBtnFace));
      break;
    }
  }
  return FIndexs[state];
}

void TkfComboButtonGlyph::DrawButtonGlyph(TCanvas* canvas, const TPoint& pos, TButtonState state, bool transparent) {
  const int index = CreateButtonGlyph(state);
  if (index < 0 || !FGlyphList) return;
  // An exclusive button gets no fill, which would cover the checker that PaintPlain draws behind
  // the glyph.
  if (!transparent && state != bsExclusive) {
    canvas->GetBrush()->SetColor(clBtnFace);
    canvas->FillRect(Bounds(pos.x, pos.y, FGlyphList->GetWidth(), FGlyphList->GetHeight()));
  }
  FGlyphList->Draw(canvas, pos.x, pos.y, index, true);
}

void TkfComboButtonGlyph::DrawButtonText(TCanvas* canvas, const String& caption, const TRect& r, TButtonState state) {
  canvas->GetBrush()->SetStyle(bsClear);
  const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  const auto draw = [&](TRect box, TColor color) {
    canvas->GetFont()->SetColor(color);
    DrawText(canvas->GetHandle(), caption.c_str(), static_cast<int>(caption.size()), &box, format);
  };
  if (state == bsDisabled) {
    // Disabled text is embossed like the one-cell glyph. This leaves the canvas font in the shadow
    // colour, so the font has to be assigned afresh before the next paint, as PaintPlain does.
    draw(TRect{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1}, clBtnHighlight);
    draw(r, clBtnShadow);
  } else {
    draw(r, canvas->GetFont()->GetColor());
  }
}

// Places glyph and text relative to the client area, then shifts both at the end. Margin is the
// gap between the edge and the glyph, spacing the gap between glyph and text, and -1 asks for that
// gap to be computed. Right-to-left swaps only the left and right layouts.
void TkfComboButtonGlyph::CalcButtonLayout(TCanvas* canvas, const TRect& client, const TPoint& offset,
                                           const String& caption, TButtonLayout layout, int margin, int spacing,
                                           TPoint& glyphPos, TRect& textBounds, bool rightToLeft) {
  if (rightToLeft) {
    if (layout == blGlyphLeft)
      layout = blGlyphRight;
    else if (layout == blGlyphRight)
      layout = blGlyphLeft;
  }
  const TPoint clientSize{client.Width(), client.Height()};
  TPoint glyphSize{0, 0};
  if (!FOriginal->GetEmpty()) glyphSize = TPoint{FOriginal->GetWidth() / FNumGlyphs, FOriginal->GetHeight()};
  TPoint textSize{0, 0};
  if (!caption.empty()) {
    TRect r{0, 0, client.Width(), 0};
    DrawText(canvas->GetHandle(), caption.c_str(), static_cast<int>(caption.size()), &r, DT_CALCRECT | DT_CENTER);
    textSize = TPoint{r.Width(), r.Height()};
  }
  const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
  // Across the layout direction both are centred.
  if (horizontal) {
    glyphPos.y = (clientSize.y - glyphSize.y + 1) / 2;
    textBounds.top = (clientSize.y - textSize.y + 1) / 2;
  } else {
    glyphPos.x = (clientSize.x - glyphSize.x + 1) / 2;
    textBounds.left = (clientSize.x - textSize.x + 1) / 2;
  }
  // With only a glyph or only text there is nothing to separate. Clearing a spacing of -1 as well
  // sends an automatic margin to the plain centring branch.
  if (textSize.x == 0 || glyphSize.x == 0) spacing = 0;
  const int along = horizontal ? clientSize.x : clientSize.y;
  const int glyphAlong = horizontal ? glyphSize.x : glyphSize.y;
  const int textAlong = horizontal ? textSize.x : textSize.y;
  // Take 100 along, a glyph of 16 and text of 30. Both -1: (100 - 16 - 30) / 3 = 18 for every gap.
  // Margin -1 and spacing 4: (100 - 16 - 4 - 30 + 1) / 2 = 25 on either side. Margin 10 and
  // spacing -1: (100 - 10 - 16 - 30) / 2 = 22, which centres the text in the room left after the
  // glyph.
  if (margin == -1) {
    if (spacing == -1) {
      margin = (along - glyphAlong - textAlong) / 3;
      spacing = margin;
    } else {
      margin = (along - glyphAlong - spacing - textAlong + 1) / 2;
    }
  } else if (spacing == -1) {
    spacing = (along - margin - glyphAlong - textAlong) / 2;
  }
  switch (layout) {
    case blGlyphLeft:
      glyphPos.x = margin;
      textBounds.left = glyphPos.x + glyphSize.x + spacing;
      break;
    case blGlyphRight:
      // Here the margin counts from the far edge. With width 100, margin 25, glyph 16, spacing 4
      // and text 30, the glyph starts at 59 and the text at 25.
      glyphPos.x = clientSize.x - margin - glyphSize.x;
      textBounds.left = glyphPos.x - spacing - textSize.x;
      break;
    case blGlyphTop:
      glyphPos.y = margin;
      textBounds.top = glyphPos.y + glyphSize.y + spacing;
      break;
    case blGlyphBottom:
      glyphPos.y = clientSize.y - margin - glyphSize.y;
      textBounds.top = glyphPos.y - spacing - textSize.y;
      break;
  }
  glyphPos.x += client.left + offset.x;
  glyphPos.y += client.top + offset.y;
  textBounds.left += client.left + offset.x;
  textBounds.top += client.top + offset.y;
  // Taken after the shift, so the box keeps the measured text size; an empty caption gives a box
  // of zero size.
  textBounds.right = textBounds.left + textSize.x;
  textBounds.bottom = textBounds.top + textSize.y;
}

TRect TkfComboButtonGlyph::Draw(TCanvas* canvas, const TRect& client, const TPoint& offset, const String& caption,
                                TButtonLayout layout, int margin, int spacing, TButtonState state, bool transparent,
                                bool rightToLeft) {
  TPoint glyphPos{0, 0};
  TRect textBounds{};
  CalcButtonLayout(canvas, client, offset, caption, layout, margin, spacing, glyphPos, textBounds, rightToLeft);
  DrawButtonGlyph(canvas, glyphPos, state, transparent);
  if (!caption.empty()) DrawButtonText(canvas, caption, textBounds, state);
  return textBounds;
}

// ---- TkfComboButtonActionLink

TkfComboButtonActionLink::TkfComboButtonActionLink(TControl* client)
    : TControlActionLink(client), FClient(dynamic_cast<TkfComboButton*>(client)) {}

// The link holds only while FDown agrees with the action's checked state in a group that may be
// all up. Once the two differ, SetChecked leaves the button alone.
bool TkfComboButtonActionLink::IsCheckedLinked() const {
  auto* action = dynamic_cast<TCustomAction*>(GetAction());
  return TActionLink::IsCheckedLinked() && FClient && action && FClient->FGroupIndex != 0 &&
         FClient->FAllowAllUp && FClient->FDown == action->GetChecked();
}

bool TkfComboButtonActionLink::IsGroupIndexLinked() const {
  auto* action = dynamic_cast<TCustomAction*>(GetAction());
  return FClient && action && FClient->FGroupIndex == action->GetGroupIndex();
}

void TkfComboButtonActionLink::SetChecked(bool value) {
  if (IsCheckedLinked()) FClient->SetDown(value);
}

void TkfComboButtonActionLink::SetGroupIndex(int value) {
  if (IsGroupIndexLinked()) FClient->SetGroupIndex(value);
}

// ---- TkfComboButton

ORV_COMPONENT_IMPL_PUBLISHED(TkfComboButton, TGraphicControl) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("ParentColor", &TkfComboButton::GetParentColor, &TkfComboButton::SetParentColor, false);
  using B = TkfComboButton;
  // Each default must equal the value a new button starts with. Order matters when values are
  // applied in turn: Down follows GroupIndex because SetDown turns true into false while the group
  // is 0, and NumGlyphs follows Glyph because SetGlyph may set the count itself.
  p.Bool("AllowAllUp", &B::GetAllowAllUp, &B::SetAllowAllUp, false)
      .Int("GroupIndex", &B::GetGroupIndex, &B::SetGroupIndex, 0)
      .Bool("Down", &B::GetDown, &B::SetDown, false)
      .Bool("Flat", &B::GetFlat, &B::SetFlat, false)
      .Object("Glyph", &B::GetGlyph, &B::SetGlyph)
      .Enum("Layout", &B::GetLayout, &B::SetLayout, blGlyphLeft)
      .Int("Margin", &B::GetMargin, &B::SetMargin, -1)
      .Int("NumGlyphs", &B::GetNumGlyphs, &B::SetNumGlyphs, 1)
      .Int("Spacing", &B::GetSpacing, &B::SetSpacing, 4)
      .Bool("Transparent", &B::GetTransparent, &B::SetTransparent, true);
}
// Form data creates it by its class name.
ORV_UNIT(TkfComboButtonClass, UnitLevel::KeyflowEdits, 5, [] { RegisterClass(TkfComboButton::StaticClass()); },
         [] { UnRegisterClass(TkfComboButton::StaticClass()); });

// Draws a triangle pointing down: row 0 covers x 0 to 6, row 3 only x 3. The bottom-left pixel
// stays olive, which marks olive as transparent. As 7 is not a multiple of 4, SetGlyph keeps the
// cell count.
void kfLoadDropDownGlyph(TkfComboButton* Button) {
  TBitmap glyph(7, 4);
  TCanvas* canvas = glyph.GetCanvas();
  canvas->GetBrush()->SetColor(clOlive);
  canvas->FillRect(TRect{0, 0, 7, 4});
  for (int row = 0; row < 4; ++row)
    for (int x = row; x < 7 - row; ++x) canvas->SetPixel(x, row, clBlack);
  Button->SetGlyph(&glyph);
}

TkfComboButton::TkfComboButton(TComponent* owner)
    : TGraphicControl(owner), FGlyph(std::make_unique<TkfComboButtonGlyph>(this)) {
  FGlyph->OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(0, 0, 22, 23);
  FControlStyle = TControlStyle{csCaptureMouse, csDoubleClicks};
  FParentFont = true;
  FParentColor = false;
  FColor = clBtnFace;
  ++gButtonCount;
}

TkfComboButton::~TkfComboButton() {
  --gButtonCount;
  // FGlyph is destroyed only after this body, so the callback is cut first and can't reach a
  // button already being torn down.
  FGlyph->OnChange = nullptr;
}

TControlActionLinkClass TkfComboButton::GetActionLinkClass() const {
  return [](TControl* client) -> TControlActionLink* { return new TkfComboButtonActionLink(client); };
}

void TkfComboButton::ActionChange(TObject* sender, bool checkDefaults) {
  TGraphicControl::ActionChange(sender, checkDefaults);
  auto* action = dynamic_cast<TCustomAction*>(sender);
  if (!action) return;
  // With checkDefaults set, a group already chosen on the button wins over the action's.
  if (!checkDefaults || FGroupIndex == 0) SetGroupIndex(action->GetGroupIndex());
  // An empty glyph takes the action's image.
  auto* images = action->GetActionList() ? dynamic_cast<TCustomImageList*>(action->GetActionList()->GetImages())
                                         : nullptr;
  if (!images || !GetGlyph()->GetEmpty()) return;
  const int index = action->GetImageIndex();
  if (index < 0 || index >= images->GetCount()) return;
  TBitmap glyph(images->GetWidth(), images->GetHeight());
  // Where the image leaves the bottom-left corner uncovered, fuchsia shows there and becomes the
  // glyph's transparent colour.
  glyph.GetCanvas()->GetBrush()->SetColor(clFuchsia);
  glyph.GetCanvas()->FillRect(TRect{0, 0, images->GetWidth(), images->GetHeight()});
  images->Draw(glyph.GetCanvas(), 0, 0, index, true);
  SetGlyph(&glyph);
}

void TkfComboButton::Loaded() {
  TGraphicControl::Loaded();
  // Built once the loaded properties are in, since a later change of glyph or cell count would
  // discard the image.
  FGlyph->CreateButtonGlyph(FEnabled ? bsUp : bsDisabled);
}

void TkfComboButton::SetLayout(TButtonLayout value) {
  if (value == FLayout) return;
  FLayout = value;
  Invalidate();
}

void TkfComboButton::SetSpacing(int value) {
  if (value == FSpacing) return;
  FSpacing = value;
  Invalidate();
}

void TkfComboButton::SetFlat(bool value) {
  if (value == FFlat) return;
  FFlat = value;
  Invalidate();
}

void TkfComboButton::SetMargin(int value) {
  if (value == FMargin || value < -1) return;
  FMargin = value;
  Invalidate();
}

void TkfComboButton::SetTransparent(bool value) {
  if (value == FTransparent) return;
  FTransparent = value;
  // csOpaque declares that the control covers its whole area, which holds only while it fills its
  // own background.
  if (value)
    FControlStyle.Exclude(csOpaque);
  else
    FControlStyle.Include(csOpaque);
  Invalidate();
}

void TkfComboButton::SetGlyph(TBitmap* value) {
  FGlyph->SetGlyph(value);
  Invalidate();
}

void TkfComboButton::SetNumGlyphs(TNumGlyphs value) {
  value = std::min(value, kMaxGlyphs);
  if (value == FGlyph->GetNumGlyphs()) return;
  FGlyph->SetNumGlyphs(value);
  Invalidate();
}

void TkfComboButton::SetGroupIndex(int value) {
  if (value == FGroupIndex) return;
  FGroupIndex = value;
  // A button that is already down releases the one that was down in the group it joins.
  UpdateExclusive();
}

void TkfComboButton::SetAllowAllUp(bool value) {
  if (value == FAllowAllUp) return;
  FAllowAllUp = value;
  UpdateExclusive();
}

void TkfComboButton::SetDown(bool value) {
  if (FGroupIndex == 0) value = false;
  if (value == FDown) return;
  // In a group that may not be all up, a down button can't be released here. It goes up when
  // another button goes down, through CMButtonPressed, which clears FDown directly.
  if (FDown && !FAllowAllUp) return;
  FDown = value;
  if (value) {
    // During a click FState is bsDown and MouseUp repaints afterwards, so only a change from bsUp,
    // made from code, needs a repaint here.
    if (FState == bsUp) Invalidate();
    FState = bsExclusive;
  } else {
    FState = bsUp;
    Repaint();
  }
  // FDown has to be set before this broadcast, because the other buttons read it from the sender.
  if (value) UpdateExclusive();
}

void TkfComboButton::UpdateExclusive() {
  if (FGroupIndex == 0 || !FParent) return;
  // The message lives on the stack and carries a raw pointer to this button, so receivers may use
  // it only during the call. This button is among them and skips itself.
  TMessage m{CM_BUTTONPRESSED, static_cast<WPARAM>(FGroupIndex), reinterpret_cast<LPARAM>(this), 0};
  FParent->Broadcast(m);
}

void TkfComboButton::CMButtonPressed(TMessage& m) {
  if (static_cast<int>(m.WParam) != FGroupIndex) return;
  auto* sender = reinterpret_cast<TControl*>(m.LParam);
  auto* button = dynamic_cast<TkfComboButton*>(sender);
  if (!button || button == this) return;
  if (button->FDown && FDown) {
    FDown = false;
    FState = bsUp;
    if (auto* action = dynamic_cast<TCustomAction*>(GetAction())) action->SetChecked(false);
    Invalidate();
  }
  // Copied even when the sender is up, so a single SetAllowAllUp reaches the whole group under
  // this parent.
  FAllowAllUp = button->FAllowAllUp;
}

void TkfComboButton::CMDialogChar(TMessage& m) {
  if (IsAccel(static_cast<WORD>(m.WParam), GetCaption()) && FEnabled && FVisible && FParent &&
      FParent->Showing()) {
    // A shortcut only fires the click; unlike MouseUp, this handler does not toggle FDown.
    Click();
    m.Result = 1;
  }
}

// Brings FState in line with FEnabled before each paint. A group button that was down when
// disabled returns to bsExclusive, others to bsUp.
void TkfComboButton::FixState() {
  if (!FEnabled) {
    FState = bsDisabled;
    FDragging = false;
  } else if (FState == bsDisabled) {
    FState = FDown && FGroupIndex != 0 ? bsExclusive : bsUp;
  }
}

// Compares the real cursor position with FMouseInControl and sends the missing enter or leave
// message, so that Dispatch alone decides about the highlight. Only flat buttons have one.
void TkfComboButton::UpdateTracking() {
  if (!FFlat || !FEnabled) return;
  POINT p{};
  GetCursorPos(&p);
  const bool over = FindDragTarget(p, true) == this;
  if (over == FMouseInControl) return;
  Perform(over ? CM_MOUSEENTER : CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(this));
}

void TkfComboButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_BUTTONPRESSED: CMButtonPressed(m); return;
    case CM_DIALOGCHAR: CMDialogChar(m); return;
    case CM_ENABLEDCHANGED:
      FGlyph->CreateButtonGlyph(FEnabled ? bsUp : bsDisabled);
      UpdateTracking();
      Repaint();
      return;
    case CM_SYSCOLORCHANGE:
      // The disabled images have system colours painted into them, so they must be rebuilt when
      // those colours change.
      FGlyph->Invalidate();
      FGlyph->CreateButtonGlyph(FState);
      return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
      TGraphicControl::Dispatch(m);
      Invalidate();
      return;
    case CM_MOUSEENTER:
      TGraphicControl::Dispatch(m);
      // While the mouse is captured, as during a drag from another control, the button does not
      // light up.
      if (!ComponentState().Contains(csDesigning) && FFlat && !FMouseInControl && FEnabled &&
          !GetMouseCapture()) {
        FMouseInControl = true;
        if (FEnabled) Repaint();
      }
      return;
    case CM_MOUSELEAVE:
      TGraphicControl::Dispatch(m);
      // A button held down keeps its highlight when the mouse leaves; MouseUp settles it through
      // UpdateTracking.
      if (FFlat && FMouseInControl && FEnabled && !FDragging) {
        FMouseInControl = false;
        if (FEnabled) Invalidate();
      }
      return;
    case WM_LBUTTONDBLCLK:
      TGraphicControl::Dispatch(m);
      if (FDown) DblClick();
      return;
    default: break;
  }
  TGraphicControl::Dispatch(m);
}

void TkfComboButton::Click() { TGraphicControl::Click(); }

void TkfComboButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !FEnabled) return;
  // A button already down keeps its bsExclusive look while pressed again.
  if (!FDown) {
    FState = bsDown;
    Repaint();
  }
  FDragging = true;
}

void TkfComboButton::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  // While the button is held, the look follows the mouse: sliding off raises it and sliding back
  // presses it, with a repaint only when the state changes.
  if (FDragging) {
    TButtonState state = bsUp;
    if (!FDown) {
      // The bottom edge itself still counts as inside.
      const bool inside = x >= 0 && x < GetClientWidth() && y >= 0 && y <= GetClientHeight();
      state = inside ? bsDown : bsUp;
    } else {
      state = bsExclusive;
    }
    if (state != FState) {
      FState = state;
      Invalidate();
    }
  } else if (!FMouseInControl) {
    UpdateTracking();
  }
}

void TkfComboButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (!FDragging) return;
  FDragging = false;
  const bool inside = x >= 0 && x < GetClientWidth() && y >= 0 && y <= GetClientHeight();
  if (FGroupIndex == 0) {
    FState = bsUp;
    // Clearing the flag lets UpdateTracking below see a mouse still over the button as newly
    // entered and restore the highlight.
    FMouseInControl = false;
    if (inside) Invalidate();
  } else if (inside) {
    SetDown(!FDown);
    // SetDown does not repaint when the state was bsDown, and it may refuse to release the button,
    // so the down look is drawn here.
    if (FDown) Repaint();
  } else {
    if (FDown) FState = bsExclusive;
    Repaint();
  }
  if (inside) Click();
  // Comes after Click, whose handler may have disabled or moved the button.
  UpdateTracking();
}

void TkfComboButton::Paint() { PaintPlain(); }

void TkfComboButton::PaintPlain() {
  FixState();
  TCanvas* canvas = GetCanvas();
  // Assigned on every paint because DrawButtonText changes the canvas font's colour.
  canvas->GetFont()->Assign(GetFont());
  HDC dc = canvas->GetHandle();
  TRect r = GetClientRect();
  const bool pressed = FState == bsDown || FState == bsExclusive;
  if (FFlat) {
    // At design time the edge is drawn even without the mouse, so a flat button can be seen on the
    // form.
    if (pressed || (FMouseInControl && FState != bsDisabled) || ComponentState().Contains(csDesigning)) {
      canvas->GetBrush()->SetColor(FColor);
      DrawEdge(dc, &r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | (FTransparent ? 0u : BF_MIDDLE));
    } else if (!FTransparent) {
      canvas->GetBrush()->SetColor(FColor);
      canvas->FillRect(r);
    }
    r = TRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  } else {
    // DFCS_ADJUSTRECT shrinks r to the area inside the frame, as the one-pixel inset does for a
    // flat button, so the layout below works on the inner area in both cases.
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (pressed ? DFCS_PUSHED : 0u));
  }
  TPoint offset{0, 0};
  if (pressed) {
    offset = TPoint{1, 1};
    // The checker marks a button that stays down. A flat one drops it under the mouse, where only
    // the sunken edge and the shifted glyph show the state.
    if (FState == bsExclusive && (!FFlat || !FMouseInControl)) {
      HBRUSH checker = CheckerBrush();
      FillRect(dc, &r, checker);
      DeleteObject(checker);
    }
  }
  FGlyph->Draw(canvas, r, offset, GetCaption(), FLayout, FMargin, FSpacing, FState, FTransparent,
               UseRightToLeftAlignment());
}

// ---- TkfSpinControlButton

ORV_COMPONENT_IMPL(TkfSpinControlButton, TkfComboButton)

void TkfSpinControlButton::Paint() { PaintPlain(); }
