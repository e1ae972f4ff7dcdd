// The single-line text of the KLX edit: drawing, scrolling, caret placement
// and hit testing.
#include "klx/edits/KLXCustomEdit.h"

#include <algorithm>
#include <climits>

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXControl.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXGraphUtils.h"
#include "klx/core/KLXThemes.h"
#include "klx/edits/KLXCaret.h"
#include "klx/edits/KLXEditAutoComplete.h"
#include "klx/edits/KLXSBtn.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"

// Keeps a display copy of the text, masked when a password character is set, and a lazily built
// table of prefix widths; drawing, caret placement and hit testing work from these two.
// DoDeleteText and DoInsertText patch both during an edit, and DoTextChange rebuilds them when the
// copy fell out of step. PaintTextContent, UpdateCaret and CharFromX also share the scroll offset
// FHiddenLeft and 1-based character positions. AdjustPaintRect cuts the button strip off the paint
// rectangle and places the buttons there. The remaining methods pass theme, image, size and
// completion changes on.
ORV_ENUM_TYPEINFO(TKLXEditOption, u"eoNarrowHeight", u"eoSuppressDefaultMenu", u"eoUserLocale", u"eoAllowCopy",
                  u"eoAllowCut", u"eoAllowPaste")
ORV_SET_TYPEINFO(TKLXEditOptions, TKLXEditOption)

ORV_COMPONENT_IMPL_PUBLISHED(TKLXCustomEdit, TKLXBaseEdit) {
  using C = TKLXCustomEdit;
  p.Bool("AutoSize", &C::GetAutoSize, &C::SetAutoSize, false)
      .Str("CueBanner", &C::GetCueBanner, &C::SetCueBanner)
      .Bool("DraggingAllowed", &C::GetDraggingAllowed, &C::SetDraggingAllowed, true)
      .Object("Font3D", &C::GetFont3D, &C::SetFont3D)
      .Enum("CharCase", &C::GetCharCase, &C::SetCharCase, ecNormal)
      .Int("MaxLength", &C::GetMaxLength, &C::SetMaxLength, 0)
      .Bool("HideSelection", &C::GetHideSelection, &C::SetHideSelection, true)
      .Bool("AutoSelect", &C::GetAutoSelect, &C::SetAutoSelect, false)
      .Bool("OEMConvert", &C::GetOEMConvert, &C::SetOEMConvert, false)
      .Set("Options", &C::GetOptions, &C::SetOptions, TKLXEditOptions{eoAllowCopy, eoAllowCut, eoAllowPaste});
}

namespace {
// The themed edit text state of the cue banner.
constexpr int kEditTextCueBanner = 8;
// The cue banner's colour when no theme draws it.
constexpr TColor kCueBannerColor = 0x808080;
// Room AutoSize adds to the text height inside the window's own border.
constexpr int kWindowsFrameRoom = 5;
// Room an edit keeps for its text beside the buttons when it fits its height.
constexpr int kMinTextRoom = 30;
// How far past the edge the text scrolls when the caret leaves the text rectangle.
constexpr int kScrollSlack = 2;
// DT_NOPREFIX draws an ampersand as an ordinary character. With prefix handling it would vanish
// from the drawing while the prefix widths still counted it, and the caret would drift.
constexpr UINT kLineFormat = DT_SINGLELINE | DT_NOPREFIX;
// Room kept on both sides of the shown characters for shadows and outlines.
constexpr int kEffectRoom = 32;

// Offsets of the selection band that the caption's 3-D style asks for.
void SelectionOffsets(const TKLX3DCaption* f, int& dx, int& dy) {
  dx = dy = 0;
  // PaintTextContent moves the band right by dx and lowers its bottom by dx + dy. With a shadow
  // depth of 2 and a light depth of 1, tdSunkenShadow gives dx = 2 and dy = 1, so the band sits 2
  // pixels further right and reaches 3 pixels lower.
  switch (f->GetStyle()) {
    case tdRaised: dx = f->GetLightDepth(); break;
    case tdSunkenShadow:
      dx = f->GetShadowDepth();
      dy = f->GetLightDepth();
      break;
    case tdSunken: dy = f->GetLightDepth(); break;
    case tdRaisedShadow:
    case tdExtrudeEnh:
      dx = f->GetLightDepth();
      dy = f->GetShadowDepth();
      break;
    case tdExtrude: dx = f->GetShadowDepth(); break;
    default: break;
  }
}

// True when the extrusion runs out on the left of the characters; UpdateCaret then moves the caret
// right by the shadow depth.
bool ExtrudesLeft(const TKLX3DCaption* f) {
  return (f->GetStyle() == tdExtrude || f->GetStyle() == tdExtrudeEnh) &&
         (f->GetOrientation() == toBottomLeft || f->GetOrientation() == toTopLeft);
}
}  // namespace

TKLXCustomEdit::TKLXCustomEdit(TComponent* AOwner) : TKLXBaseEdit(AOwner) {
  FCursor2EndOnSelectAll = true;
  FCustomButtons = std::make_unique<TKLXSpecialButtons>(this, true);
  FCustomXP = IsThemed();
}

// The watcher goes first because its callback writes to this edit. Resetting the button set here
// destroys it while the other members still exist, and leaves a null pointer that AdjustPaintRect
// reads as no buttons.
TKLXCustomEdit::~TKLXCustomEdit() {
  delete FAutoCompleteWatch;
  FCustomButtons.reset();
}

// The mask has one character per text character, so "abc" becomes three mask characters. Positions
// and selection bounds taken from FText therefore fit the display text unchanged, and DoTextChange
// can compare the two lengths.
String TKLXCustomEdit::GetDisplayText() {
  return FPasswordChar != 0 ? String(FText.size(), FPasswordChar) : FText.str();
}

void TKLXCustomEdit::SetPasswordChar(Char Value) {
  FPasswordChar = Value;
  // Masking keeps the length, so the length test in DoTextChange would not notice the change.
  // Clearing the flag forces the display text and its widths to be rebuilt.
  FDisplayInStep = false;
  DoTextChange(1);
  UpdateCaret();
}

void TKLXCustomEdit::CopyToClipboard() {
  if (FPasswordChar == 0) TKLXBaseEdit::CopyToClipboard();
}

void TKLXCustomEdit::CutToClipboard() {
  if (FPasswordChar == 0) TKLXBaseEdit::CutToClipboard();
}

bool TKLXCustomEdit::CanCopyPaste() { return FPasswordChar == 0 && TKLXBaseEdit::CanCopyPaste(); }

void TKLXCustomEdit::SetAutoSize(bool Value) {
  if (Value == GetAutoSize()) return;
  // The platform's own sizing stays idle (CanAutoSize); AdjustHeight does it.
  TKLXBaseEdit::SetAutoSize(Value);
  // Without a window the height is left alone here; Loaded calls AdjustHeight once the stored
  // properties are in.
  if (HandleAllocated()) AdjustHeight();
}

// With AutoSize on, the height is five quarters of the text height plus the frame: a text height
// of 16 under bmWindows gives 16 * 5 / 4 + 5 = 25. With it off the height stays, but the width may
// still grow.
void TKLXCustomEdit::AdjustHeight() {
  TCanvas* canvas = GetCanvas();
  canvas->GetFont()->Assign(GetFaceFont());
  int h = GetHeight();
  if (GetAutoSize()) {
    const int text = HandleAllocated() || GetParent() ? GetTextHeight(u"Qp") : KLXFontTextHeight(GetFaceFont());
    h = text * 5 / 4 + (GetBevel()->GetMode() == bmWindows ? kWindowsFrameRoom : 2 * GetBevel()->GetBevelExtend());
  }
  // Widens an edit too narrow for its buttons: two buttons of 16 pixels need at least 2 * 16 + 30
  // = 62. A wider edit keeps its width.
  const int w = std::max(GetWidth(), FCustomButtons->Count() * FCustomButtonWidth + kMinTextRoom);
  SetBounds(GetLeft(), GetTop(), w, h);
}

// The width of one extra Q leaves some room after the last character.
void TKLXCustomEdit::CorrectWidth() { SetWidth(GetTextWidth(FText) + GetTextWidth(u"Q")); }

void TKLXCustomEdit::SetCustomButtons(TKLXSpecialButtons* Value) { FCustomButtons->Assign(Value); }

void TKLXCustomEdit::SetCustomButtonWidth(int Value) {
  if (Value == FCustomButtonWidth) return;
  FCustomButtonWidth = Value;
  // Perform delivers WM_SIZE at once and asks for a new layout; the zero parameters are not a real
  // size.
  if (GetParent()) Perform(WM_SIZE, 0, 0);
}

void TKLXCustomEdit::SetCustomButtonsStyle(TKLXUserButtonStyle Value) {
  if (Value == FCustomButtonStyle) return;
  FCustomButtonStyle = Value;
  // While loading or inside an update the style is just stored; SetBorders hands it to the buttons
  // the next time it places them.
  if (!LoadingOrReading() && !IsUpdating()) Perform(WM_SIZE, 0, 0);
}

void TKLXCustomEdit::SetCustomButtonParentCtlXP(bool Value) {
  if (Value == FCustomXP) return;
  FCustomXP = Value;
  // Switching the flag on copies the edit's theme mode to the buttons. Switching it off leaves
  // them the mode they have, and UpdateButtonsTheme then merely tells them that the theme changed.
  if (Value)
    for (int i = 0; i < FCustomButtons->Count(); ++i) FCustomButtons->Items(i)->SetThemeMode(GetThemeMode());
  DoThemeChanged();
}

void TKLXCustomEdit::UpdateButtonsTheme() {
  for (int i = 0; i < FCustomButtons->Count(); ++i) {
    TKLXSpecialButton* b = FCustomButtons->Items(i);
    // Buttons that follow the edit take over its mode. The others get WM_THEMECHANGED to react
    // with their own mode; an item without a button control is skipped.
    if (FCustomXP)
      b->SetThemeMode(GetThemeMode());
    else if (b->GetBtn())
      b->GetBtn()->Perform(WM_THEMECHANGED, 0, 0);
  }
}

void TKLXCustomEdit::DoThemeChanged() {
  TKLXBaseEdit::DoThemeChanged();
  UpdateButtonsTheme();
}

void TKLXCustomEdit::ImageListChange(TObject* Sender) {
  TKLXBaseEdit::ImageListChange(Sender);
  TCustomImageList* list = GetImageList();
  for (int i = 0; i < FCustomButtons->Count(); ++i) {
    TKLXSpecialButton* b = FCustomButtons->Items(i);
    // An index past the end is dropped before the new list is handed over, so the button does not
    // meet the list with it: for 3 images, index 3 becomes -1 and index 2 stays. With no list the
    // indexes are kept for a later one.
    if (list && b->GetImageIndex() > list->GetCount() - 1) b->SetImageIndex(-1);
    b->SetImageList(list);
  }
}

void TKLXCustomEdit::BtnClick(int Index) {
  if (Index >= 0 && Index < FCustomButtons->Count()) FCustomButtons->Items(Index)->DoClick();
}

void TKLXCustomEdit::DoBtnClick(TObject* Btn, int Index) {
  if (FOnBtnClick) FOnBtnClick(this, Btn, Index);
}

void TKLXCustomEdit::ProcessKey(WORD& Key, TShiftState Shift) {
  // One line has nothing above or below, so Up and Down move sideways. Key is a reference, so the
  // caller sees the changed key as well.
  if (Key == VK_UP) Key = VK_LEFT;
  if (Key == VK_DOWN) Key = VK_RIGHT;
  TKLXBaseEdit::ProcessKey(Key, Shift);
  // Key is read again after the base class has had it; if that call changed it, the text is not
  // added to the completion list.
  if (Key == VK_RETURN && FAutoComplete && FAutoComplete->GetAddUnknownOn().Contains(aaControlReturn))
    FAutoComplete->Add(this, FText.str());
}

namespace {
// Clears the edit's reference when the watched component goes.
class TKLXAutoCompleteWatch : public TComponent {
 public:
  TKLXAutoCompleteWatch(TComponent* AOwner, std::function<void()> Gone) : TComponent(AOwner), FGone(std::move(Gone)) {}

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // The watcher's own removal is filtered out. The callback does not look at which component
    // went, so a watcher must be registered with one component only, as SetAutoComplete does.
    if (Operation == opRemove && AComponent != this && FGone) FGone();
  }

 private:
  std::function<void()> FGone;
};
}  // namespace

void TKLXCustomEdit::SetAutoComplete(TKLXEditAutoComplete* Value) {
  if (Value == FAutoComplete) return;
  // Deleting the old watcher ends its tie to the previous component, so the later removal of that
  // one cannot clear the new reference.
  delete FAutoCompleteWatch;
  FAutoCompleteWatch = nullptr;
  FAutoComplete = Value;
  if (!Value) return;
  // The watcher has no owner, so the edit must delete it. When the component goes, the callback
  // clears the pointer alone; the watcher stays until another component is set or the edit is
  // destroyed.
  FAutoCompleteWatch = new TKLXAutoCompleteWatch(nullptr, [this] { FAutoComplete = nullptr; });
  Value->FreeNotification(FAutoCompleteWatch);
}

bool TKLXCustomEdit::ExtendSelectionOnBack() {
  return FAutoComplete && FAutoComplete->GetEnabled() && FAutoComplete->GetMode().Contains(amText);
}

void TKLXCustomEdit::AfterTextChange() {
  TKLXBaseEdit::AfterTextChange();
  if (FAutoComplete) FAutoComplete->AutoCompleteText(this, FText.str());
}



// AdjustHeight depends on the font, bevel, AutoSize and button count, which may be read in
// differing order, so it runs after the base class has finished loading.
void TKLXCustomEdit::Loaded() {
  TKLXBaseEdit::Loaded();
  AdjustHeight();
  UpdateButtonsTheme();
}

void TKLXCustomEdit::DefineProperties(TFiler* Filer) {
  TKLXBaseEdit::DefineProperties(Filer);
  // Older form data names the button style in the singular, with the XP
  // styles of that time; the XP flag goes to the first button.
  Filer->DefineProperty(
      u"CustomButtonStyle",
      [this](TReader* r) {
        // The style goes straight into the field, so reading causes no layout. With no write
        // procedure and a false data flag, the property is read but not stored again.
        bool xp = false;
        KLXReadButtonStyle(r, FCustomButtonStyle, xp);
        if (FCustomButtons->Count() > 0 && FCustomButtons->Items(0)->GetCtlXP() != xp)
          FCustomButtons->Items(0)->SetCtlXP(xp);
      },
      nullptr, false);
}

bool TKLXCustomEdit::ButtonsInset() { return GetBevel()->GetMode() != bmWindows || IsThemed(); }

void TKLXCustomEdit::AdjustPaintRect() {
  FPaintRectWB = FPaintRect;
  // FCustomButtons is null until the constructor has made the set and after the destructor resets
  // it; the count is then 0.
  const int n = FCustomButtons ? FCustomButtons->Count() : 0;
  if (n == 0) return;
  // Two buttons of 16 pixels with an inset take 2 * 16 + 1 = 33 pixels, the extra one staying free
  // at the right frame. FPaintRectWB keeps the full width, which Paint needs to fill the
  // background behind the buttons too.
  FPaintRect.right -= n * FCustomButtonWidth + (ButtonsInset() ? 1 : 0);
  SetBorders();
}

// Expects FPaintRect.right to be reduced already, as that is where the first button starts. An
// inset takes a pixel at the top and one at the bottom: a rectangle from 2 to 22 gives top 3 and
// height 18.
void TKLXCustomEdit::SetBorders() {
  const bool inset = ButtonsInset();
  const int top = inset ? FPaintRect.top + 1 : FPaintRect.top;
  const int height = FPaintRect.bottom - FPaintRect.top - (inset ? 2 : 0);
  for (int i = 0; i < FCustomButtons->Count(); ++i) {
    TKLXSpeedButton* b = FCustomButtons->Items(i)->GetBtn();
    // An item without a button control still uses up its slot, because the position comes from the
    // index.
    if (!b) continue;
    b->SetStyle(FCustomButtonStyle);
    b->SetBounds(FPaintRect.right + i * FCustomButtonWidth, top, FCustomButtonWidth, height);
  }
}

void TKLXCustomEdit::SetCueBanner(const String& Value) {
  if (Value == FCueBanner) return;
  FCueBanner = Value;
  RepaintText(-1);
}

void TKLXCustomEdit::Measure(const std::function<void(HDC)>& f) {
  TCanvas* canvas = GetCanvas();
  canvas->GetFont()->Assign(GetFaceFont());
  HDC dc = canvas->GetHandle();
  // PaintTextContent draws with the same font and extra spacing. If the two differed, the caret,
  // the selection and mouse hits would miss the drawn characters. The old spacing is put back
  // because the canvas is shared.
  const int oldExtra = SetTextCharacterExtra(dc, GetFont3D()->GetTracing());
  f(dc);
  SetTextCharacterExtra(dc, oldExtra);
}

int TKLXCustomEdit::PrefixWidth(int n) {
  if (!FWidthsValid) {
    const int len = static_cast<int>(FSpecialText.size());
    // Entry n is the width of the first n characters and entry 0 stays 0, which is why the call
    // writes from the second entry on. Characters 7, 7 and 3 pixels wide give 0, 7, 14, 17, so
    // PrefixWidth(2) is 14.
    std::vector<int> widths(len + 1, 0);
    if (len > 0) {
      const String text = FSpecialText.str();
      Measure([&](HDC dc) {
        GetTextExtentExPointW(dc, text.data(), len, INT_MAX, nullptr, widths.data() + 1, nullptr);
      });
    }
    FWidths.Assign(widths);
    FWidthsValid = true;
  }
  // An index below 0 gives 0 and one past the end gives the full width, so callers need no range
  // check.
  return FWidths[std::clamp(n, 0, static_cast<int>(FWidths.size()) - 1)];
}

// Widths add up character by character, so an edit changes the prefix
// widths after it by the width it removed or added.
void TKLXCustomEdit::DoDeleteText(int Pos, const String& S) {
  TKLXBaseEdit::DoDeleteText(Pos, S);
  // The display text is the text as the last change left it.
  const int n = static_cast<int>(S.size());
  // With unequal lengths Pos may not fit the display text, so nothing is patched and DoTextChange
  // rebuilds it.
  if (FSpecialText.size() != FText.size()) return;
  // Pos counts from 1: deleting "bc" at Pos 2 of "abcd" erases two characters from index 1 and
  // leaves "ad".
  FSpecialText.erase(Pos - 1, n);
  FDisplayInStep = true;
  if (!FWidthsValid) return;
  FWidths.Erase(Pos - 1, n);
}

void TKLXCustomEdit::DoInsertText(int Pos, String& S) {
  TKLXBaseEdit::DoInsertText(Pos, S);
  // FDisplayInStep is set by DoDeleteText alone, so an insertion is patched in only after a
  // deletion in the same change. Otherwise the display text waits for DoTextChange. S is read
  // after the base call, which may alter it.
  if (!FDisplayInStep || S.empty()) return;
  const String shown = FPasswordChar != 0 ? String(S.size(), FPasswordChar) : S;
  FSpecialText.insert(Pos - 1, shown);
  if (!FWidthsValid) return;
  const int n = static_cast<int>(shown.size());
  std::vector<int> added(n);
  Measure([&](HDC dc) { GetTextExtentExPointW(dc, shown.data(), n, INT_MAX, nullptr, added.data(), nullptr); });
  FWidths.Insert(Pos - 1, added);
}

int TKLXCustomEdit::VisibleFrom(int left) {
  // The last character that starts at or left of the text rectangle, with
  // room for the widest 3-D effect.
  const int edge = FTextRect.left - kEffectRoom;
  int lo = 0, hi = static_cast<int>(FSpecialText.size());
  while (lo < hi) {
    // Rounding up matters: with two candidates left, lo = mid would otherwise make no progress.
    // For a text rectangle at 2 the edge is -30; text starting at -98 with 10-pixel characters
    // gives 6, as -98 + 60 is still left of the edge and -98 + 70 is not.
    const int mid = lo + (hi - lo + 1) / 2;
    if (left + PrefixWidth(mid) <= edge)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

int TKLXCustomEdit::VisibleTo(int left) {
  const int edge = FTextRect.right + kEffectRoom;
  int lo = 0, hi = static_cast<int>(FSpecialText.size());
  while (lo < hi) {
    // Finds the first end position at or past the edge, or the text length if the text ends
    // earlier. With the rectangle's right at 100, text from 2 and 10-pixel characters, 2 + 130
    // reaches 132, so the result is 13.
    const int mid = lo + (hi - lo) / 2;
    if (left + PrefixWidth(mid) >= edge)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// The start before scrolling; callers subtract FHiddenLeft themselves. Text 40 pixels wide centred
// between 0 and 100 starts at 30. Text wider than the rectangle starts left of it when centred or
// right-aligned.
int TKLXCustomEdit::TextStartX(int textWidth) const {
  switch (FAlignment) {
    case taRightJustify: return FTextRect.right - textWidth;
    case taCenter: return FTextRect.left + (FTextRect.right - FTextRect.left - textWidth) / 2;
    default: return FTextRect.left;
  }
}

void TKLXCustomEdit::DoTextChange(int At) {
  if (!FDisplayInStep || FSpecialText.size() != FText.size()) {
    FSpecialText = GetDisplayText();
    InvalidateWidths();
  }
  // The flag vouches for one change. It is cleared before the base call so that a further change
  // started from there does not rely on it.
  FDisplayInStep = false;
  TKLXBaseEdit::DoTextChange(At);
}

void TKLXCustomEdit::TextAssigned() {
  SetInteger(2, 0);
  DoTextChange(1);
  if (HasFocus()) UpdateCaret();
}

void TKLXCustomEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case EM_GETPASSWORDCHAR: Message.Result = FPasswordChar; return;
    case EM_SETPASSWORDCHAR: SetPasswordChar(static_cast<Char>(LOWORD(Message.WParam))); return;
    case EM_POSFROMCHAR:
      // A masked text is measured as it is shown.
      if (FPasswordChar != 0 && Message.WParam) {
        // This form of the message carries a POINT pointer in WParam and the character index in
        // LParam. The index is clamped, so one past the end gives the end of the text.
        const int n = std::clamp<int>(static_cast<int>(Message.LParam), 0, static_cast<int>(FSpecialText.size()));
        auto* pt = reinterpret_cast<POINT*>(Message.WParam);
        pt->x = FTextRect.left + GetTextWidth(FSpecialText.str().substr(0, n)) - FHiddenLeft;
        pt->y = 0;
        return;
      }
      TKLXBaseEdit::Dispatch(Message);
      return;
    case CM_FONTCHANGED:
      // The old widths are dropped before the base class handles the new font, so a repaint from
      // there measures afresh. The height follows afterwards.
      InvalidateWidths();
      TKLXBaseEdit::Dispatch(Message);
      AdjustHeight();
      return;
    case CM_KLXBEVELCHANGED:
      TKLXBaseEdit::Dispatch(Message);
      AdjustHeight();
      return;
    case WM_KILLFOCUS:
      TKLXBaseEdit::Dispatch(Message);
      if (FAutoComplete && FAutoComplete->GetAddUnknownOn().Contains(aaControlExit)) FAutoComplete->Add(this, FText.str());
      return;
    default: TKLXBaseEdit::Dispatch(Message);
  }
}

void TKLXCustomEdit::Paint() {
  if (LoadingOrReading() || IsUpdating()) return;
  // While set, PaintTextContent covers FPaintRectWB, button strip included; repaints outside Paint
  // stay clear of the buttons.
  FPainting = true;
  TKLXBaseEdit::Paint();
  RepaintText(-1);
  FPainting = false;
}

// The start position is ignored: the line is redrawn as a whole, because scrolling or alignment
// can move the characters before it.
void TKLXCustomEdit::RepaintText(int) {
  if (IsUpdating() || LoadingOrReading() || Destroying() || !HandleAllocated()) return;
  PaintTextContent(FSpecialText);
}

void TKLXCustomEdit::PaintCueBanner(TCanvas* Canvas) {
  const TKLXThemeMode mode = UseThemeMode();
  if (mode != ttmNone) {
    const TThemedElementDetails d = GetElementDetails(static_cast<TThemedEdit>(kEditTextCueBanner));
    GetThemeServices()->DrawThemeText(mode, Canvas->GetHandle(), d, FCueBanner, static_cast<int>(FCueBanner.size()),
                                      0, 0, FTextRect);
    return;
  }
  // The canvas is shared, so its font colour and brush style are kept and put back after the
  // banner is drawn.
  const TColor oldColor = Canvas->GetFont()->GetColor();
  const TBrushStyle oldBrush = Canvas->GetBrush()->GetStyle();
  Canvas->GetFont()->Assign(GetFaceFont());
  Canvas->GetBrush()->SetStyle(bsClear);
  Canvas->GetFont()->SetColor(kCueBannerColor);
  KLXExtTextOut(Canvas, FTextRect.left, FTextRect.top, ETO_CLIPPED, &FTextRect, FCueBanner,
                static_cast<int>(FCueBanner.size()));
  Canvas->GetFont()->SetColor(oldColor);
  Canvas->GetBrush()->SetStyle(oldBrush);
}

void TKLXCustomEdit::PaintTextContent(const TKLXEditText& S) {
  if (!HasFocus() && ShowsCueBanner()) {
    PaintCueBanner(GetCanvas());
    return;
  }
  // The caret is off while the pixels beneath it change and comes back only if it was on. The cue
  // banner branch returns before this, so the two calls stay paired.
  const bool caretWasOn = FCaret->GetEnabled();
  if (caretWasOn) FCaret->Disable();
  TCanvas* canvas = FOutBuffered && FBack ? FBack->GetCanvas() : GetCanvas();
  canvas->GetFont()->Assign(GetFaceFont());
  const TRect R = FPainting ? FPaintRectWB : FPaintRect;
  PaintTextBackground(R);
  PaintExtra(canvas, R);

  TRect T = FTextRect;
  HDC dc = canvas->GetHandle();
  // The saved state covers the clip region and the character spacing set below; RestoreDC undoes
  // both.
  const int saved = SaveDC(dc);
  if (FHiddenLeft != 0) {
    IntersectClipRect(dc, FTextRect.left, FTextRect.top, FTextRect.right, FTextRect.bottom);
    T.left -= FHiddenLeft;
  }
  SetTextCharacterExtra(dc, GetFont3D()->GetTracing());
  const int width = PrefixWidth(static_cast<int>(S.size()));
  if (FAlignment == taRightJustify)
    T.left = T.right - width;
  else if (FAlignment == taCenter)
    T.left += (T.right - T.left - width) / 2;

  const bool selVisible = FSelLength > 0 && !FNoSelection;
  int startX = T.left, endX = T.left, dx = 0, dy = 0;
  if (selVisible) {
    // The selection counts from 1: FSelStart 3 with FSelLength 4 gives first 3 and last 6, so the
    // band runs from PrefixWidth(2) to PrefixWidth(6). Clamping keeps substr in range when the
    // selection reaches past the text.
    const int first = std::clamp(FSelStart, 1, static_cast<int>(S.size()) + 1);
    const int last = std::clamp(FSelStart + FSelLength - 1, 0, static_cast<int>(S.size()));
    startX = T.left + PrefixWidth(first - 1);
    endX = std::min<int>(T.left + PrefixWidth(last), T.right);
    SelectionOffsets(GetFont3D(), dx, dy);
    int sx = startX + dx, ex = endX + dx;
    if (GetFont3D()->GetStyle() == tdExtrudeEnh &&
        (GetFont3D()->GetOrientation() == toBottomLeft || GetFont3D()->GetOrientation() == toTopLeft)) {
      sx += dy;
      ex += dy;
    }
    const int bottom = std::min<int>(T.top + GetTextHeight(S.substr(first - 1, std::max(0, last - first + 1))) + dx + dy, FTextRect.bottom);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(FHighBackColor);
    canvas->GetPen()->SetColor(FHighBackColor);
    canvas->Rectangle(sx, T.top, ex, bottom);
  }
  const WORD flags = KLXDrawTextBit(GetEnabled() ? dtEnabled : dtDisabled);
  canvas->GetBrush()->SetStyle(bsClear);
  // Only the characters in sight are drawn: a long text costs no more to
  // paint than the part of it the edit shows.
  const int first = VisibleFrom(T.left), last = VisibleTo(T.left);
  // Starting at the prefix width of the first drawn character keeps the rest in place although the
  // characters before it are left out.
  const TRect shown{T.left + PrefixWidth(first), T.top, T.right, T.bottom};
  KLXDrawCaptionText(canvas, S.substr(first, last - first), GetFont3D(), shown, kLineFormat, flags, nullptr);
  if (selVisible) {
    const TColor old = canvas->GetFont()->GetColor();
    canvas->GetFont()->SetColor(FHighTextColor);
    // The selected part is drawn again over the plain text in the highlight colour, cut to what is
    // in sight. Selection start 3 and length 4 with characters 4 to 20 in sight leaves indexes 4
    // and 5.
    const int selFirst = std::max(FSelStart - 1, first);
    const int selLast = std::min(FSelStart - 1 + FSelLength, last);
    if (selFirst < selLast) {
      const TRect selRect{T.left + PrefixWidth(selFirst), T.top, endX + dx + dy, T.bottom};
      KLXDrawCaptionText(canvas, S.substr(selFirst, selLast - selFirst), GetFont3D(), selRect, kLineFormat, flags,
                         nullptr);
    }
    canvas->GetFont()->SetColor(old);
  }
  RestoreDC(dc, saved);
  // Buffered drawing reaches the screen in one copy, which avoids flicker.
  if (FBack && canvas != GetCanvas()) GetCanvas()->CopyRect(R, canvas, R);
  if (caretWasOn) FCaret->Enable();
}

void TKLXCustomEdit::UpdateCaret() {
  if (!HasFocus() || !FCaret->GetEnabled()) return;
  const TKLXEditText& S = FSpecialText;
  const int width = PrefixWidth(static_cast<int>(S.size()));
  int start = TextStartX(width);
  const TKLXThreeDStyle st = GetFont3D()->GetStyle();
  if (st == tdSunken || st == tdSunkenShadow) start += GetFont3D()->GetShadowDepth();
  if (st == tdRaised || st == tdRaisedShadow) start += GetFont3D()->GetLightDepth();
  const int B = start - 1;
  const int extrude = ExtrudesLeft(GetFont3D()) ? GetFont3D()->GetShadowDepth() : 0;
  int A;
  if (!S.empty()) {
    A = PrefixWidth(FCurrentChar - 1) + B - FHiddenLeft;
  } else if (FAlignment == taRightJustify) {
    A = FTextRect.right;
  } else if (FAlignment == taCenter) {
    A = (FTextRect.left + FTextRect.right) / 2;
  } else {
    A = FTextRect.left;
  }
  A += extrude;
  // Scrolls far enough to bring the caret back inside. With the rectangle from 2 to 100 and A at
  // 110, the offset grows by 10 + 2 + 2 = 14 and the caret lands near 96. On the left side the
  // offset stops at 0.
  if (A > FTextRect.right) {
    FHiddenLeft += A - FTextRect.right + FTextRect.left + kScrollSlack;
    RepaintText(-1);
  } else if (A < FTextRect.left && FHiddenLeft != 0) {
    FHiddenLeft = std::max(0, FHiddenLeft - std::abs(A) - FTextRect.left - kScrollSlack);
    RepaintText(-1);
  }
  // Computed again because FHiddenLeft may have just changed. The + 1 below makes up for the pixel
  // taken off in B.
  int x = S.empty() ? B : B + PrefixWidth(FCurrentChar - 1) - FHiddenLeft;
  x += extrude;
  PlaceCaret(x + 1, FTextRect.top);
}

int TKLXCustomEdit::CharFromX(int X) {
  // A mouse coordinate may arrive as an unsigned 16-bit word; the cast turns 0xFFFB into -5, so a
  // drag past the left edge gives the first character instead of the end.
  X = static_cast<SHORT>(X);
  const TKLXEditText& S = FSpecialText;
  const int len = static_cast<int>(S.size());
  const int left = TextStartX(PrefixWidth(len));
  // The first character whose middle lies at or right of X; the measure
  // grows with the index, so a binary search finds it.
  int lo = 1, hi = len + 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const int w = PrefixWidth(mid), c = w - PrefixWidth(mid - 1);
    // With 10-pixel characters starting at 2 and no scrolling, the middles compared are 7, 17 and
    // 27: X = 16 gives 2 and X = 18 gives 3. Past the last middle the result is the length + 1,
    // the position after the text.
    if (w + left - FHiddenLeft - c / 2 >= X)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}
