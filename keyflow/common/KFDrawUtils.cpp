// Drawing helpers, control-state and platform probes, key helpers.
#include "keyflow/common/KFDrawUtils.h"

#include <algorithm>

#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KfPict.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/FileVersion.h"
#include "platform/os/SysInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

// Free functions that paint small button and text elements, tell where and how a control is
// painted, and post keyboard and mouse messages on behalf of controls. Pressed looks pass through
// the paint-copy test, so a copy is drawn as if released. Cell text is formatted in two steps: the
// rectangle is measured with the wanted format, then wrapping is dropped if just one line fits.
// Parent classes and grid options are looked up by name, which keeps the grid classes out of the
// includes. The one value kept between calls is the cached version of the common controls.
constexpr int kEllipsisDotFraction = 8;   // a dot is an eighth of the button's width
constexpr int kThemedFaceGrowth = 3;      // the themed face reaches beyond the rectangle
constexpr int kOneLineMargin = 3;
constexpr int kCenterMinDX = 4;           // centred text keeps an offset of 2 from 4 on
constexpr int kCenterDX = 2;
constexpr int kDesignPPI = 96;
// In a keyboard state array the high bit means the key is down and the low bit that it is toggled
// on.
constexpr BYTE kKeyPressed = 0x81;
// Prefix handling is off in the base format, so "&" in data is drawn as it stands until kfdtPrefix
// takes DT_NOPREFIX out.
constexpr UINT kBaseLeft = DT_NOPREFIX | DT_EXPANDTABS;  // 0x840

bool Pressed(TButtonState state, TControlState controlState) {
  return state == bsDown && !kfIsPaintCopy(controlState);
}

// Looks at the direct parent alone; a control nested deeper, for example in a panel on a grid,
// does not count as being in the grid.
bool ParentInherits(const TControl* control, const char16_t* className) {
  return control && kfObjectInheritsFrom(control->GetParent(), className);
}

// Dereferences control without a test, so callers must put the ParentInherits check first; it is
// false for null and stops the &&.
bool PaintsCopy(const TControl* control) { return kfIsPaintCopy(control->GetControlState()); }

// The platform draws no visual styles; see the design of the themed paths.
bool ThemesAvailable() { return false; }

// The DisableThemes setting of a control, its parent or its grandparent.
bool DisableThemesOf(const TControl* control) {
  // The nearest holder that publishes the property decides, even when its value is false; the ones
  // above it are then not asked.
  const TControl* holder = control;
  for (int level = 0; level < 3 && holder; ++level) {
    if (GetPropInfo(holder, u"DisableThemes")) return kfGetOrdPropByName(holder, u"DisableThemes") != 0;
    holder = holder->GetParent();
  }
  return false;
}

// 0 means "not read yet". A failed read leaves it 0, so the next call tries again.
DWORD gComCtlVersion = 0;

}  // namespace

// A flat button gets no edge at all, and a transparent one keeps its edge but drops BF_MIDDLE, so
// the pixels inside stay. When pressed, the dots move one pixel right and down.
void kfDrawEllipsisButton(TCanvas* canvas, const TRect& rect, TButtonState state, bool /*enabled*/, bool flat,
                          bool transparent, TControlState controlState) {
  const bool pressed = Pressed(state, controlState);
  HDC dc = canvas->GetHandle();
  if (!flat) {
    TRect r = rect;
    UINT edgeFlags = BF_RECT;
    if (pressed) edgeFlags |= BF_FLAT;
    if (!transparent) edgeFlags |= BF_MIDDLE;
    DrawEdge(dc, &r, EDGE_RAISED, edgeFlags);
  }
  // A width of 17 gives (17 + 1) / 8 = 2 pixels a dot; with left 0 the middle dot starts at 7 and
  // the others at 3 and 11. Widths below 7 would give 0, hence the minimum of 1.
  const int side = std::max(1, (rect.right - rect.left + 1) / kEllipsisDotFraction);
  int x = rect.left + (rect.right - rect.left) / 2 - 1;
  int y = rect.top + (rect.bottom - rect.top + 1) / 2 - 1;
  if (pressed) {
    ++x;
    ++y;
  }
  for (int dotX : {x - 2 * side, x, x + 2 * side}) PatBlt(dc, dotX, y, side, side, BLACKNESS);
}

// Disabled wins over pressed. For an enabled button any state other than bsUp is drawn pushed,
// unless the control paints a copy.
UINT kfDropDownArrowState(TButtonState state, bool enabled, TControlState controlState) {
  if (!enabled) return DFCS_SCROLLCOMBOBOX | DFCS_INACTIVE;
  if (state == bsUp || kfIsPaintCopy(controlState)) return DFCS_SCROLLCOMBOBOX;
  return DFCS_SCROLLCOMBOBOX | DFCS_PUSHED | DFCS_FLAT;
}

void kfDrawDropDownArrow(TCanvas* canvas, const TRect& rect, TButtonState state, bool enabled,
                         TControlState controlState) {
  TRect r = rect;
  DrawFrameControl(canvas->GetHandle(), &r, DFC_SCROLL, kfDropDownArrowState(state, enabled, controlState));
}

// Without visual styles the face is the classic push button on the grown rectangle.
void kfDrawThemedButtonFace(bool pressed, bool hot, const TRect& rect, TCanvas* canvas) {
  // A rectangle of 10,10,30,30 is drawn as 7,7,33,33, so the caller must allow for three pixels
  // outside it on every side. Pressed takes precedence over hot.
  TRect r = rect;
  r = Rect(r.left - kThemedFaceGrowth, r.top - kThemedFaceGrowth, r.right + kThemedFaceGrowth,
           r.bottom + kThemedFaceGrowth);
  UINT state = DFCS_BUTTONPUSH;
  if (pressed) state |= DFCS_PUSHED;
  else if (hot) state |= DFCS_HOT;
  DrawFrameControl(canvas->GetHandle(), &r, DFC_BUTTON, state);
}

// The canvas here is always left-to-right, so left and right never change places.
void kfDrawHighlightFocusRect(TCanvas* canvas, const TRect& rect) {
  TBrush* brush = canvas->GetBrush();
  TPen* pen = canvas->GetPen();
  TFont* font = canvas->GetFont();
  // The canvas belongs to the caller, so the three settings changed below are kept here and put
  // back at the end.
  const TBrushStyle oldBrushStyle = brush->GetStyle();
  const TColor oldPenColor = pen->GetColor();
  const TColor oldFontColor = font->GetColor();
  // With a clear brush Rectangle draws its outline only and leaves what is already painted inside.
  brush->SetStyle(bsClear);
  pen->SetColor(clHighlight);
  canvas->Rectangle(rect);
  font->SetColor(clHighlight);
  SetTextColor(canvas->GetHandle(), static_cast<COLORREF>(ColorToRGB(clHighlight)));
  canvas->DrawFocusRect(rect);
  brush->SetStyle(oldBrushStyle);
  pen->SetColor(oldPenColor);
  font->SetColor(oldFontColor);
}

// The order of the steps matters: word break is added first and then removed again for one line or
// an end ellipsis, so these two win over kfdtWordBreak. Centred text with kfdtWordBreak gives
// 0x851, and 0x841 once oneLine is set.
UINT kfAlignedTextFormat(TAlignment alignment, BYTE flags, bool oneLine) {
  UINT format = kBaseLeft;
  if (alignment == taRightJustify) format |= DT_RIGHT;
  else if (alignment == taCenter) format |= DT_CENTER;
  if (flags & kfdtPrefix) format &= ~static_cast<UINT>(DT_NOPREFIX);
  if (flags & kfdtWordBreak) format |= DT_WORDBREAK;
  if (flags & kfdtSingleLineVCenter) format |= DT_SINGLELINE | DT_VCENTER;
  if (oneLine || (flags & kfdtEndEllipsis)) format &= ~static_cast<UINT>(DT_WORDBREAK);
  if (flags & kfdtEndEllipsis) format |= DT_END_ELLIPSIS;
  return format;
}

void kfDrawAlignedText(TCanvas* canvas, const TRect& rect, int dx, int dy, const String& text, TAlignment alignment,
                       BYTE flags) {
  // The text rectangle is built relative to the cell and then shifted to it. Right-justified text
  // in 100,50,200,70 with dx and dy 2 gets 2,2,98,19, which becomes 102,52,198,69.
  TRect textRect;
  const int width = kfRectWidth(rect);
  const int height = kfRectHeight(rect);
  if (alignment == taRightJustify) {
    textRect = {dx, dy, width - 2, height - 1};
  } else {
    if (alignment == taCenter) dx = dx < kCenterMinDX ? 0 : kCenterDX;
    textRect = {dx, dy, width, height - 1};
  }
  textRect = Rect(textRect.left + rect.left, textRect.top + rect.top, textRect.right + rect.left,
                  textRect.bottom + rect.top);

  canvas->Refresh();
  // A clear brush left by earlier drawing would make FillRect paint nothing. The style stays solid
  // afterwards, also with kfdtNoFill.
  canvas->GetBrush()->SetStyle(bsSolid);
  if (!(flags & kfdtNoFill)) canvas->FillRect(rect);
  HDC dc = canvas->GetHandle();
  SetBkMode(dc, TRANSPARENT);
  const UINT base = kfAlignedTextFormat(alignment, flags, false);
  // Measured with the format that may still wrap; the second format then turns wrapping off if a
  // second line would not fit.
  const bool oneLine = kfRectHoldsOneLine(dc, textRect, base);
  const UINT format = kfAlignedTextFormat(alignment, flags, oneLine);
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &textRect, format);
}

// DT_CALCRECT draws nothing and returns the height of a line in the font selected into dc, so the
// font must be selected beforehand. It also writes to the rectangle, hence the copy. With a line
// of 16 and a border of 1 the sum is 21: a rectangle 21 high holds one line, one of 22 may wrap.
bool kfRectHoldsOneLine(HDC dc, const TRect& rect, UINT format) {
  TRect measure = rect;
  const int height = DrawText(dc, u" ", 1, &measure, format | DT_CALCRECT);
  return height + 2 * GetSystemMetrics(SM_CYBORDER) + kOneLineMargin >= kfRectHeight(rect);
}

bool kfIsPaintCopy(TControlState state) { return state.Contains(csPaintCopy); }
bool kfIsInGrid(const TControl* control) { return ParentInherits(control, u"TCustomGrid"); }
bool kfIsGridPaintCopy(const TControl* control) { return kfIsInGrid(control) && PaintsCopy(control); }
bool kfIsInInspector(const TControl* control) { return ParentInherits(control, u"TkfDataInspector"); }
bool kfIsInspectorPaintCopy(const TControl* control) { return kfIsInInspector(control) && PaintsCopy(control); }

bool kfGridHasOption(const TObject* grid, std::u16string_view option) {
  if (!grid) return false;
  PPropInfo prop = GetPropInfo(grid, u"Options");
  if (!prop || !prop->PropType || prop->PropType->Kind != tkSet || !prop->PropType->CompType) return false;
  // The element's ordinal is its bit number, so ordinal 5 is read as (value >> 5) & 1. An unknown
  // name gives a negative number, which must be ruled out before the shift.
  const Int64 bit = GetEnumValue(prop->PropType->CompType, option);
  return bit >= 0 && ((GetOrdProp(grid, prop) >> bit) & 1);
}

bool kfGridHasAnyRowLines(const TObject* grid) {
  // A missing option reads as false, so a null grid or one without an Options set comes out as
  // having row lines.
  return kfGridHasOption(grid, u"dgRowLines") || !kfGridHasOption(grid, u"dgRowLinesDisableFixed");
}

bool kfIsDesigning(TControl* control) {
  if (!control) return false;
  // The form's state decides when there is one; the control's own state counts only without a
  // parent form.
  if (TCustomForm* form = GetParentForm(control)) return form->ComponentState().Contains(csDesigning);
  return control->ComponentState().Contains(csDesigning);
}

bool kfUseThemes(const TControl* control) {
  if (!ThemesAvailable()) return false;
  return !control || !DisableThemesOf(control);
}

// Tests just the top-left corner of each visible child window: in a client area 100 wide, a child
// at 99 is inside however far it reaches, and one at 100 is outside. IsWindowVisible also needs
// visible ancestors, so a hidden control gives false.
bool kfHasChildOutsideClient(TWinControl* control) {
  if (!control) return false;
  const TRect client = control->GetClientRect();
  for (int i = 0; i < control->ControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(control->Controls(i));
    if (!child || !child->HandleAllocated() || !IsWindowVisible(child->GetHandle())) continue;
    const int x = child->GetLeft(), y = child->GetTop();
    if (x < client.left || x >= client.right || y < client.top || y >= client.bottom) return true;
  }
  return false;
}

void kfClearClipChildren(TWinControl* control) {
  HWND wnd = control->GetHandle();
  SetWindowLong(wnd, GWL_STYLE, GetWindowLong(wnd, GWL_STYLE) & ~static_cast<LONG>(WS_CLIPCHILDREN));
}

bool kfIsVistaOrLater() {
  OSVERSIONINFO info;
  if (!GetVersionEx(&info)) return false;
  // A 5.x system counts when it offers the locale calls of the newer systems;
  // this platform has no such library to ask.
  return info.dwMajorVersion >= 6;
}

DWORD kfGetComCtlVersion() {
  if (gComCtlVersion) return gComCtlVersion;
  const Char* file = u"comctl32.dll";
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(file, &handle);
  if (size == 0) return 0;
  std::string block(size, '\0');
  if (!GetFileVersionInfo(file, 0, size, block.data())) return 0;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValue(block.data(), u"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return 0;
  // The major version is in the high word and the minor in the low one: 5.82 is 0x00050052. The
  // value points into block, so it must be read while block lives.
  gComCtlVersion = static_cast<const VS_FIXEDFILEINFO*>(value)->dwFileVersionMS;
  return gComCtlVersion;
}

bool kfComCtlVersionIsVistaStyle(DWORD version) {
  const DWORD major = version >> 16, minor = version & 0xFFFF;
  return major > 5 || (major == 5 && minor >= 82);
}

bool kfUseVistaCommonControls() {
  gComCtlVersion = 0;  // read on every call
  return kfIsVistaOrLater() && kfComCtlVersionIsVistaStyle(kfGetComCtlVersion());
}

void kfGetWorkArea(TRect& rect) { SystemParametersInfo(SPI_GETWORKAREA, 0, &rect, 0); }

// Multiplying before dividing keeps the fraction until the end: 10 at 120 ppi gives 1200 / 96 =
// 12, while 120 / 96 first would give 1. The result is truncated toward zero.
int kfScaleByPPI(int value, int pixelsPerInch) { return value * pixelsPerInch / kDesignPPI; }

// The range 0x30 to 0x6F takes in digits, letters and the numeric keypad, and codes above 0x91 the
// punctuation keys. Function keys, arrows, Tab, Enter and Escape give false.
bool kfIsEditKey(WORD key) {
  return key == VK_BACK || key == VK_SPACE || key == VK_DELETE || (key >= 0x30 && key <= 0x6F) || key > 0x91;
}

void kfPostKeyWithShiftState(HWND window, WORD key, WORD shiftKey) {
  BYTE saved[256];
  BYTE state[256];
  GetKeyboardState(saved);
  // The changes go into a copy, so the saved state can be put back whole after posting. Both key
  // codes are masked to stay inside the 256 entries.
  std::copy(std::begin(saved), std::end(saved), std::begin(state));
  state[key & 0xFF] = kKeyPressed;
  state[shiftKey & 0xFF] = kKeyPressed;
  SetKeyboardState(state);
  PostMessage(window, WM_KEYDOWN, key, 1);
  PostMessage(window, WM_KEYUP, key, 1);
  SetKeyboardState(saved);
}

// The active form is asked first, then its direct children, and the search ends at the first one
// with the button down, so at most one message is posted.
void kfPostPendingLButtonUp() {
  TCustomForm* form = Screen ? Screen->GetActiveCustomForm() : nullptr;
  if (!form) return;
  if (form->GetControlState().Contains(csLButtonDown)) {
    PostMessage(form->GetHandle(), WM_LBUTTONUP, 0, 0);
    return;
  }
  for (int i = 0; i < form->ControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(form->Controls(i));
    if (child && child->GetControlState().Contains(csLButtonDown)) {
      PostMessage(child->GetHandle(), WM_LBUTTONUP, 0, 0);
      return;
    }
  }
}

bool kfPictureMaskKeyPress(TCustomEdit* control, const String& picture, bool autoFill, Char& key) {
  // Control characters such as Backspace and Enter go back to the caller with the key untouched.
  const bool printable = (key >= 32 && key <= 254) || key > 255;
  if (!printable) return false;
  const String text = control->GetText();
  const int length = static_cast<int>(text.size());
  const int selStart = control->GetSelStart();
  const int selLength = control->GetSelLength();
  // With 5 characters and no selection, a caret at 2 is left to the caller and one at 5 goes on. A
  // selection from 2 to the end also passes, since 2 is not below 5 - 3.
  if (selStart < length - selLength) return false;  // typing inside the text

  const bool allSelected = selLength > 0 && selLength >= length;
  String newText = text.substr(0, selStart) + key + text.substr(std::min<size_t>(text.size(), selStart + selLength));
  TkfPictureValidator validator(picture, autoFill);
  const TkfPicResult result = validator.Picture(newText, autoFill);
  // Measured after the picture has worked on newText, so growth includes characters it filled in.
  const int newLength = static_cast<int>(newText.size());
  const int growth = newLength - length;
  auto place = [&](bool byGrowth) {
    control->SetText(newText);
    // If typing at the end of "12" yields "123-", growth is 2 and the caret goes to 4, behind the
    // filled-in character. Where growth is not used, it lands right after the typed key.
    int caret = selStart + 1;
    if (allSelected) caret = newLength;
    else if (byGrowth) caret = selStart + growth;
    control->SetSelStart(caret);
    control->SetSelLength(0);
  };
  switch (result) {
    case prComplete: place(growth > 0); break;
    case prIncomplete: place(selLength == 0); break;
    case prError: MessageBeep(0); break;
    default: break;
  }
  // Cleared after a rejected key as well, so the caller does not insert it.
  key = 0;
  return true;
}

void kfRichTextToPlainText(TWinControl* owner, String& buffer, TStringStream*& stream, TRichEdit*& richEdit) {
  if (!stream) stream = new TStringStream(std::string_view());
  // The stream is reused, so the text of the previous call is removed first; the position then
  // returns to 0 after writing, because loading starts at the current position.
  stream->SetSize(0);
  stream->SetPosition(0);
  stream->WriteString(StringToAnsi(buffer));
  stream->SetPosition(0);
  if (!richEdit) {
    richEdit = new TRichEdit(owner);
    // Hidden before it gets its parent, so that it does not show up on the owner.
    richEdit->SetVisible(false);
    richEdit->SetParent(owner);
  }
  richEdit->GetLines()->LoadFromStream(stream);
  buffer = richEdit->GetText();
}
