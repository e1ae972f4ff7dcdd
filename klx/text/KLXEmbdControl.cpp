// The embedded control node.
#include "klx/text/KLXEmbdControl.h"

#include <array>

#include "klx/text/KLXTextWriter.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

// Puts a live platform control into laid-out text. Both measuring and drawing go through
// CreateControl, which does nothing once a control exists, so whichever comes first makes it. The
// event handler runs during that creation, and measuring then reads the size from the control
// itself, so a size the handler sets reaches the layout. Drawing only moves the control into place
// and shows it.
ORV_CLASS_IMPL(TKLXEmbdControl, TKLXPieceOfText)

namespace {

// Sizes of a control made without a requested size.
constexpr const char16_t* kEditWidth = u"100";
constexpr const char16_t* kButtonWidth = u"50";
constexpr const char16_t* kOtherWidth = u"13";
constexpr const char16_t* kEditHeight = u"13";
constexpr const char16_t* kOtherHeight = u"20";
constexpr Integer kNoSize = 1;
constexpr TColor kMaskColor = 16777215;

// The controls a document may ask for.
std::array<TClass, 4> AllowedClasses() {
  return {TEdit::StaticClass(), TButton::StaticClass(), TCheckBox::StaticClass(), TRadioButton::StaticClass()};
}

// CreateControl finds classes by name through GetClass, so they must be registered before a node
// is measured or drawn.
void EnsureRegistered() {
  for (TClass c : AllowedClasses())
    if (!GetClass(c->ClassName())) RegisterClass(c);
}

Integer SizeOf(const String& aText) {
  if (aText.empty()) return kNoSize;
  return StrToIntDef(aText, kNoSize);
}

}  // namespace

TKLXEmbdControl::TKLXEmbdControl(TKLXParsedTextList* aParent, const String& aClass, const String& aName,
                                 const String& aWidth, const String& aHeight, TKLXEmbdControlEvent aEventHandler)
    : TKLXPieceOfText(aParent),
      ControlName(aName),
      FControlClass(aClass),
      FWidth(aWidth),
      FHeight(aHeight),
      FEventHandler(std::move(aEventHandler)) {
  EnsureRegistered();
}

TKLXEmbdControl::~TKLXEmbdControl() {
  if (FControl && FControl->GetParent()) delete FControl;
}

bool TKLXEmbdControl::IsAllowedClass(const String& aClassName) {
  for (TClass c : AllowedClasses())
    if (SameText(String(c->ClassName()), aClassName)) return true;
  return false;
}

Integer TKLXEmbdControl::GetWidth() const { return SizeOf(FWidth); }

Integer TKLXEmbdControl::GetHeight() const { return SizeOf(FHeight); }

// FControl and FOwner are left out: the copy makes its own control when first measured or drawn,
// and two nodes never hold the same one.
void TKLXEmbdControl::CopyTo(TKLXBaseText* aCopy) const {
  TKLXPieceOfText::CopyTo(aCopy);
  auto* copy = static_cast<TKLXEmbdControl*>(aCopy);
  copy->ControlName = ControlName;
  copy->ControlText = ControlText;
  copy->ControlCaption = ControlCaption;
  copy->FControlClass = FControlClass;
  copy->FWidth = FWidth;
  copy->FHeight = FHeight;
  copy->FEventHandler = FEventHandler;
}

void TKLXEmbdControl::CreateControl() {
  if (FControl) return;
  TWinControl* host = nullptr;
  FOwner = nullptr;
  // The nearest node that answers wins, and host and owner are sought separately, so they may come
  // from different ancestors.
  for (const TKLXBaseText* n = this; n; n = n->Parent) {
    if (!host) host = n->GetParentControl();
    if (!FOwner) FOwner = n->GetOwnerControl();
  }
  // FControl stays null here, so the next measure or draw tries again, for example once the text
  // has a host.
  if (!host || !IsAllowedClass(FControlClass)) return;
  TClass cls = GetClass(FControlClass);
  if (!cls) return;
  auto* control = dynamic_cast<TControl*>(CreateInstance(cls, FOwner));
  if (!control) return;
  FControl = control;
  // Hidden before it gets a parent, so it does not show until Render has placed it.
  FControl->SetVisible(false);
  FControl->SetParent(host);
  const bool isEdit = dynamic_cast<TCustomEdit*>(FControl) != nullptr;
  const bool isButton = dynamic_cast<TButton*>(FControl) != nullptr;
  // A size of 1 counts as not requested, even when written as "1". An edit box without sizes
  // becomes 100 by 13, a button 50 by 20. The default is stored in the text field, so Store writes
  // it from then on.
  if (GetWidth() == kNoSize) FWidth = isEdit ? kEditWidth : isButton ? kButtonWidth : kOtherWidth;
  if (GetHeight() == kNoSize) FHeight = isEdit ? kEditHeight : kOtherHeight;
  FControl->SetWidth(GetWidth());
  FControl->SetHeight(GetHeight());
  if (FEventHandler) FEventHandler(this, FControl, ControlName);
  // Set after the event, so a caption from the document replaces one the handler gave the button.
  if (isButton && !ControlCaption.empty()) FControl->SetText(ControlCaption);
}

bool TKLXEmbdControl::LayoutChanged(TCanvas*, const TRect&, TFont*, bool, bool) { return true; }

void TKLXEmbdControl::CalcClientSize(TCanvas*, const TRect&, TFont*, bool, bool) {
  CreateControl();
  SetClientSize(FControl ? FControl->GetWidth() : 0, FControl ? FControl->GetHeight() : 0);
}

void TKLXEmbdControl::Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont*, TColor aBkColor,
                             bool, bool, bool aMask) {
  aCanvas->GetBrush()->SetColor(aMask ? kMaskColor : aBkColor);
  CreateControl();
  const TPoint at{aRect.left + aOffset.x, aRect.top + aOffset.y};
  if (FControl) {
    if (FOwner && FControl->GetParent()) {
      // The position is in the owner's coordinates, while Left and Top count from the parent;
      // going through the screen converts between them.
      const TPoint screen = FOwner->ClientToScreen(at);
      const TPoint local = FControl->GetParent()->ScreenToClient(screen);
      FControl->SetLeft(local.x);
      FControl->SetTop(local.y);
    }
    FControl->SetVisible(true);
    return;
  }
  aCanvas->FillRect(TRect{at.x, at.y, at.x + GetWidth(), at.y + GetHeight()});
}

void TKLXEmbdControl::Store(TKLXWriter* AWriter) {
  AWriter->WriteEmbdControl(FControlClass, ControlName, GetHeight(), GetWidth());
}
