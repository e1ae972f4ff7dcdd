// The simple and the bound label.
#include "klx/controls/KLXSimpleLabel.h"

#include <cstring>

#include "klx/controls/KLXControl.h"
#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXGraphUtils.h"
#include "klx/core/KLXProcs.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/win/WinUser.h"

// Draws a text label that can also act as a link, and a second label that belongs to another
// control. A click goes through Click, which depends on the jump mode: it opens the target or
// passes on to the ordinary click. The target comes from JumpTarget, which the hint and the
// clipboard copy share, so all three agree on it. CorrectBounds measures the text and Paint draws
// it with the same 3-D caption settings. The bound label adds messages to its owner, so that the
// owner can place it again when its size changes.
ORV_ENUM_TYPEINFO(TKLXJumpModes, u"jmInternet", u"jmApplication", u"jmNone", u"jmCustom")

ORV_COMPONENT_IMPL_PUBLISHED(TKLXCustomSimpleLabel, TKLXBaseLabel) {
  using C = TKLXCustomSimpleLabel;
  // Colours are stored with blue in the high byte: 0xFF0000 is pure blue and 0x800080 is purple.
  p.Enum("Alignment", &C::GetAlignment, &C::SetAlignment, agTopLeft)
      .Bool("AutoSize", &C::GetAutoSize, &C::SetAutoSize, true)
      .Object("FocusControl", &C::GetFocusControl, &C::SetFocusControl)
      .Object("Font3D", &C::GetFont3D, &C::SetFont3D)
      .Bool("MultiLine", &C::GetMultiLine, &C::SetMultiLine, false)
      .Bool("ShowAccelChar", &C::GetShowAccelChar, &C::SetShowAccelChar, true)
      .Bool("Transparent", &C::GetTransparent, &C::SetTransparent, true)
      .Bool("Twinkle", &C::GetTwinkle, &C::SetTwinkle, false)
      .Int("TwinkleColor", &C::GetTwinkleColor, &C::SetTwinkleColor, clNone, TypeInfoColor())
      .Int("TwinkleVisible", &C::GetTwinkleVisible, &C::SetTwinkleVisible, 700)
      .Int("TwinkleInVisible", &C::GetTwinkleInVisible, &C::SetTwinkleInVisible, 700)
      .Bool("UseGlobalTimer", &C::GetUseGlobalTimer, &C::SetUseGlobalTimer, false)
      .Object("PopupMenu", &C::GetOwnPopupMenu, &C::SetPopupMenu)
      .Str("Jump", &C::GetJump, &C::SetJump)
      .Enum("JumpMode", &C::GetJumpMode, &C::SetJumpMode, jmNone)
      .Int("ActiveColor", &C::GetActiveColor, &C::SetActiveColor, 0x800080, TypeInfoColor())
      .Int("InActiveColor", &C::GetInActiveColor, &C::SetInActiveColor, 0xFF0000, TypeInfoColor())
      .Bool("ShowURLInHint", &C::GetShowURLInHint, &C::SetShowURLInHint, false)
      .Bool("ShowURLMenu", &C::GetShowURLMenu, &C::SetShowURLMenu, false)
      .Bool("JumpUnderline", &C::GetJumpUnderline, &C::SetJumpUnderline, true);
}
ORV_COMPONENT_IMPL_PUBLISHED(TKLXBoundLabel, TKLXCustomSimpleLabel) {
  using C = TKLXBoundLabel;
  p.Enum("Alignment", &C::GetAlignment, &C::SetAlignment, agCenterLeft)
      // The label starts with its owner's name: its caption is written
      // whatever it holds, an empty one too.
      .Str("Caption", &C::GetText, &C::SetText)
      .Stored([](const TObject*) { return true; })
      .Object("FocusControl", &C::GetFocusControl, &C::SetFocusControl)
      .Stored(&C::IsFocusControlStored)
      .Int("Width", &C::GetWidth, &C::SetWidth)
      .Int("Height", &C::GetHeight, &C::SetHeight)
      // The owner places the label.
      .Int("Left", &C::GetLeft, nullptr)
      .Stored(false)
      .Int("Top", &C::GetTop, nullptr)
      .Stored(false);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXBoundLabelClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXBoundLabel::StaticClass()); },
         [] { UnRegisterClass(TKLXBoundLabel::StaticClass()); });

namespace {
// Only s is folded to lower case, so prefix must be given in lower case. Only A to Z are folded:
// H, code 72, becomes 104, which is h. A string shorter than the prefix never matches.
bool StartsWithNoCase(const String& s, const char16_t* prefix) {
  const std::size_t n = std::char_traits<char16_t>::length(prefix);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    Char c = s[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

String Trimmed(const String& s) {
  // Codes below 33 are the space and the control characters. For " a " b stops at 1 and e at 2,
  // giving "a"; a blank string ends with b equal to e and gives an empty one.
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] < 33) ++b;
  while (e > b && s[e - 1] < 33) --e;
  return s.substr(b, e - b);
}
}  // namespace

bool KLXIsJumpAddress(const String& Target) {
  // The only kinds of target that OpenTarget hands to the shell; a plain file path or another
  // scheme is refused.
  return StartsWithNoCase(Target, u"http://") || StartsWithNoCase(Target, u"https://") ||
         StartsWithNoCase(Target, u"mailto:") || StartsWithNoCase(Target, u"file:");
}

// ---- TKLXCustomSimpleLabel ----

TKLXCustomSimpleLabel::TKLXCustomSimpleLabel(TComponent* AOwner)
    : TKLXBaseLabel(AOwner), FFont3D(std::make_unique<TKLX3DCaption>(nullptr)) {
  FFont3D->SetOnChange([this](TObject* sender) { FontChanged(sender); });
  SetColor(clWindow);
}

TKLXCustomSimpleLabel::~TKLXCustomSimpleLabel() { FFont3D->SetOnChange(nullptr); }

void TKLXCustomSimpleLabel::SetFont3D(TKLX3DCaption* Value) { FFont3D->Assign(Value); }

String TKLXCustomSimpleLabel::JumpTarget() {
  // A Jump of nothing but blanks counts as unset, and the label's own text is then the target.
  const String jump = Trimmed(FJump);
  return jump.empty() ? GetLabelText() : jump;
}

bool TKLXCustomSimpleLabel::OpenTarget() {
  String target = JumpTarget();
  // The short forms the address opener completes.
  if (target.find(u':') == String::npos) {
    // Only a target without a colon is completed. The search for @ starts at index 1, so "a@b"
    // becomes a mail address, but "@b", with nothing before the sign, stays as it is and is
    // refused below.
    if (StartsWithNoCase(target, u"www.")) target = u"http://" + target;
    else if (target.find(u'@', 1) != String::npos) target = u"mailto:" + target;
  }
  if (!KLXIsJumpAddress(target)) return false;
  return KLXShellOpenURL(target, true);
}

void TKLXCustomSimpleLabel::Click() {
  switch (FJumpMode) {
    case jmInternet:
      // A target that cannot be opened switches the link off and disables the label, so a further
      // click does not try again. Application mode ignores the result and stays active.
      if (!OpenTarget()) {
        FJumpMode = jmNone;
        SetEnabled(false);
      }
      return;
    case jmApplication: OpenTarget(); return;
    default: TKLXBaseLabel::Click();
  }
}

void TKLXCustomSimpleLabel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Counts and colours at the press, before the base class runs its own mouse handling.
  if (Button == mbLeft && FJumpMode != jmNone) {
    ++FCounter;
    GetFont()->SetColor(FActiveColor);
  }
  TKLXBaseLabel::MouseDown(Button, Shift, X, Y);
}

void TKLXCustomSimpleLabel::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && FUseAsJump) GetFont()->SetColor(FInActiveColor);
  TKLXBaseLabel::MouseUp(Button, Shift, X, Y);
}

void TKLXCustomSimpleLabel::Execute() {
  // Does what a press and click do, without the mouse. The mode is tested before Click, because a
  // failed jump resets it to jmNone.
  if (FJumpMode != jmNone) {
    ++FCounter;
    GetFont()->SetColor(FActiveColor);
  }
  Click();
}

void TKLXCustomSimpleLabel::ResetCounter() {
  FCounter = 0;
  GetFont()->SetColor(FInActiveColor);
  // Adds the underline when it is wanted but does not take an existing one away.
  if (FJumpUnderline) {
    TFontStyles style = GetFont()->GetStyle();
    style.Include(fsUnderline);
    GetFont()->SetStyle(style);
  }
}

void TKLXCustomSimpleLabel::CopyURL() {
  const String target = JumpTarget();
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  // Room for the closing zero, which the clipboard's text format requires: four characters need (4
  // + 1) * 2 = 10 bytes.
  const std::size_t bytes = (target.size() + 1) * sizeof(Char);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (mem != nullptr) {
    if (void* p = GlobalLock(mem)) {
      std::memcpy(p, target.c_str(), bytes);
      GlobalUnlock(mem);
    }
    // Once this succeeds the system owns the memory, so it must not be freed here.
    SetClipboardData(CF_UNICODETEXT, mem);
  }
  CloseClipboard();
}

TPopupMenu* TKLXCustomSimpleLabel::GetPopupMenu() {
  TPopupMenu* own = GetOwnPopupMenu();
  // A menu assigned by the user wins over the built-in one, which appears only for Internet links
  // outside the designer.
  if (own != nullptr || !FShowURLMenu || FJumpMode != jmInternet || ComponentState().Contains(csDesigning))
    return own;
  // Built on first use and kept. The label owns the menu and the menu owns its items, so no
  // separate deletion is needed and the captured this stays valid.
  if (FURLMenu == nullptr) {
    FURLMenu = new TPopupMenu(this);
    auto* open = new TMenuItem(FURLMenu);
    open->SetCaption(u"&Open URL");
    open->OnClick = [this](TObject*) { Click(); };
    FURLMenu->GetItems()->Add(open);
    auto* copy = new TMenuItem(FURLMenu);
    copy->SetCaption(u"&Copy URL");
    copy->OnClick = [this](TObject*) { CopyURL(); };
    FURLMenu->GetItems()->Add(copy);
  }
  return FURLMenu;
}

void TKLXCustomSimpleLabel::ActionChange(TObject* Sender, bool CheckDefaults) {
  // Only the custom mode follows a linked action; in the other modes its changes are ignored.
  if (FJumpMode == jmCustom) TKLXBaseLabel::ActionChange(Sender, CheckDefaults);
}

void TKLXCustomSimpleLabel::Loaded() {
  TKLXBaseLabel::Loaded();
  // Applied after all form data is read, so UseAsJump wins over JumpMode whichever was read first.
  if (FUseAsJump) FJumpMode = jmInternet;
}

void TKLXCustomSimpleLabel::DefineProperties(TFiler* Filer) {
  TKLXBaseLabel::DefineProperties(Filer);
  Filer->DefineProperty(u"UseAsJump", [this](TReader* r) { FUseAsJump = r->ReadBoolean(); }, nullptr, false);
}

void TKLXCustomSimpleLabel::Dispatch(TMessage& Message) {
  // The base class goes first, so that the address replaces the hint text it left. A hint set on
  // the label itself is kept.
  TKLXBaseLabel::Dispatch(Message);
  if (Message.Msg == CM_HINTSHOW) {
    auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
    if (info != nullptr && GetHint().empty() && FShowURLInHint && FJumpMode == jmInternet && info->HintControl == this)
      info->HintStr = JumpTarget();
  }
}

void TKLXCustomSimpleLabel::CorrectBounds() {
  // An aligned label gets its size from its parent. Otherwise the text decides, if AutoSize is on
  // or a control is linked.
  if (GetAlign() != alNone || !(GetAutoSize() || GetFocusControl() != nullptr) || IsUpdating() || LoadingOrReading())
    return;
  UINT flags = OptionFlags() | DrawTextBiDiModeFlags(0);
  if (!GetMultiLine()) flags |= DT_SINGLELINE;
  // Starts at 0, 0, so that after measuring right and bottom are the width and height.
  TRect r{0, 0, GetWidth(), GetHeight()};
  KLXCalcCaptionRectCanvas(GetCanvas(), GetLabelText(), FFont3D.get(), r, GetFont(), GetMultiLine(),
                           GetShowAccelChar(), 0, flags);
  SetBounds(GetLeft(), GetTop(), r.right, r.bottom);
}

void TKLXCustomSimpleLabel::Paint() {
  if (Painting || ComponentState().Contains(csLoading)) return;
  if (IsBlank()) {
    if (ComponentState().Contains(csDesigning)) DrawDesignFrame();
    return;
  }
  // Blocks a nested call while drawing. The early returns above come before it, so they cannot
  // leave the flag set.
  Painting = true;
  if (!GetTransparent()) FillBackground();
  TRect r = GetClientRect();
  UINT flags = DrawTextBiDiModeFlags(0);
  if (!GetMultiLine()) flags |= DT_SINGLELINE;
  const TKLXAlignment a = GetAlignment();
  const String text = GetLabelText();
  const bool lowerAligned = a != agTopLeft && a != agTopCenter && a != agTopRight;
  // DrawText honours vertical alignment only for a single line, so for several lines the rectangle
  // itself is moved to the middle or bottom first.
  if (GetMultiLine() && lowerAligned)
    KLXGetAlignedCaptionRect(a, text, FFont3D.get(), GetClientRect(), GetFont(), true, GetShowAccelChar(), flags, r);
  flags |= OptionFlags() | KLXAlignmentTextFormat[a] | DT_EXPANDTABS | DT_WORDBREAK;
  if (!GetShowAccelChar()) flags |= DT_NOPREFIX;
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetColor(GetColor());
  canvas->SetFont(GetFont());
  const TColor color = PhaseTextColor();
  // clNone means that no text is drawn in this phase; only the background remains.
  if (color != clNone) {
    canvas->GetFont()->SetColor(color);
    KLXDrawCaptionText(canvas, text, FFont3D.get(), r, flags,
                       KLXDrawTextBit(GetEnabled() ? dtEnabled : dtDisabled), nullptr);
  }
  Painting = false;
}

// ---- TKLXBoundLabel ----

TKLXBoundLabel::TKLXBoundLabel(TComponent* AOwner) : TKLXCustomSimpleLabel(AOwner) {
  SetName(u"SubLabel");
  SetAlignment(agCenterLeft);
  SetSubComponent(true);
  // Set after the name, so the label starts out showing its owner's name.
  if (AOwner != nullptr) SetCaption(AOwner->GetName());
}

bool TKLXBoundLabel::IsFocusControlStored() const {
  // A link to the owner itself is not written to form data, and neither is an empty one.
  return GetFocusControl() != nullptr && static_cast<TComponent*>(GetFocusControl()) != GetOwner();
}

void TKLXBoundLabel::TellOwner() {
  // An owner that is no window control, or has no window yet, is left alone.
  if (auto* owner = dynamic_cast<TWinControl*>(GetOwner()); owner != nullptr && owner->HandleAllocated())
    owner->Perform(CM_KLXBOUNDLABELCHANGED, 0, 0);
}

void TKLXBoundLabel::SetWidth(int Value) {
  TKLXCustomSimpleLabel::SetWidth(Value);
  // With AutoSize on, the size comes from CorrectBounds, which tells the owner itself.
  if (!GetAutoSize() && !LoadingOrReading()) TellOwner();
}

void TKLXBoundLabel::SetHeight(int Value) {
  TKLXCustomSimpleLabel::SetHeight(Value);
  if (!GetAutoSize() && !LoadingOrReading()) TellOwner();
}

void TKLXBoundLabel::CorrectBounds() {
  TKLXCustomSimpleLabel::CorrectBounds();
  // Sent even if the base class left the size unchanged; TellOwner drops it while the owner has no
  // window.
  TellOwner();
}
