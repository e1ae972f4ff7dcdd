// The buttons embedded in an KLX edit: the item settings, their speed
// buttons and the collection that tells the edit to lay them out again.
#include "klx/edits/KLXSBtn.h"

#include "klx/controls/KLXSpeedButton.h"
#include "klx/core/KLXButtonLayout.h"
#include "klx/core/KLXFXCaption.h"
#include "klx/core/KLXShapeFill.h"
#include "klx/edits/KLXCustomEdit.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/WinUser.h"

// Every item keeps the settings of one embedded button and copies them to a live speed button that
// it creates and deletes itself. Simple setters store the value and pass it on at once; changes
// inside the glyph, layout, font and caption effect objects arrive through one shared change
// handler, which refreshes the button and then notifies the collection. The collection in turn
// calls OnChange and may post a size message to its edit. Clicks travel the other way, from the
// button through the item to the edit. A few settings live only in the button.
ORV_COLLECTION_ITEM_IMPL_PUBLISHED(TKLXSpecialButton, TCollectionItem) {
  using C = TKLXSpecialButton;
  p.Bool("AllowAllUp", &C::GetAllowAllUp, &C::SetAllowAllUp, false)
      .Str("Caption", &C::GetCaption, &C::SetCaption)
      .Int("Cursor", &C::GetCursor, &C::SetCursor, crArrow)
      .Str("Hint", &C::GetHint, &C::SetHint)
      .Object("Glyph", &C::GetGlyph, &C::SetGlyph)
      .Bool("Enabled", &C::GetEnabled, &C::SetEnabled, true)
      .Object("Layout", &C::GetLayout, &C::SetLayout)
      .Bool("ParentFont", &C::GetParentFont, &C::SetParentFont, true)
      .Object("PngGlyph", &C::GetPngGlyph, &C::SetPngGlyph)
      .Object("Font", &C::GetFont, &C::SetFont)
      .Object("FontFX", &C::GetFontFX, &C::SetFontFX)
      .Int("GroupIndex", &C::GetGroupIndex, &C::SetGroupIndex, 0)
      .Enum("ThemeMode", &C::GetThemeMode, &C::SetThemeMode, ttmNone)
      .Object("ImageList", &C::GetImageList, &C::SetImageList)
      .Int("ImageIndex", &C::GetImageIndex, &C::SetImageIndex, 0)
      .Int("ListIndex", &C::GetListIndex, &C::SetListIndex, 0)
      .Event("OnClick", &C::GetOnClick, &C::SetOnClick)
      .Bool("UsePngGlyph", &C::GetUsePngGlyph, &C::SetUsePngGlyph, false);
}
ORV_CLASS_IMPL(TKLXSpecialButtons, TCollection)

// ---------------------------------------------------------------- item

TKLXSpecialButton::TKLXSpecialButton(TCollection* Collection)
    : TCollectionItem(Collection),
      FGlyph(std::make_unique<TBitmap>()),
      FLayout(std::make_unique<TKLXButtonLayout>(this)),
      FFont(std::make_unique<TFont>()),
      FFontFX(std::make_unique<TKLXFxCaption>(this)),
      FPngGlyph(std::make_unique<TKLXPNGObject>()) {
  // One handler serves all five objects; the sender it passes on lets SettingsChanged tell a font
  // change from the rest.
  const TNotifyEvent changed = [this](TObject* s) { SettingsChanged(s); };
  FGlyph->OnChange = changed;
  FPngGlyph->OnChange = changed;
  FLayout->SetOnChange(changed);
  FFont->OnChange = changed;
  FFontFX->SetOnChange(changed);
  // As this runs in the constructor, it is this class's CreateButton that is called, even where a
  // descendant overrides it.
  CreateButton();
}

// The change handlers are detached before the objects they belong to are destroyed, so a late
// notification cannot run SettingsChanged on a half-destroyed item.
TKLXSpecialButton::~TKLXSpecialButton() {
  FFontFX->SetOnChange(nullptr);
  FFont->OnChange = nullptr;
  FLayout->SetOnChange(nullptr);
  if (TKLXSpeedButton* btn = FBtn) {
    // FBtn is cleared before the delete, so code that comes back to the item meanwhile finds no
    // button and skips it.
    FBtn = nullptr;
    btn->OnClick = nullptr;
    delete btn;
  }
  FGlyph->OnChange = nullptr;
  FPngGlyph->OnChange = nullptr;
}

// Without a TKLXSpecialButtons collection, or when that has no owner control, the button is made
// with neither owner nor parent. Tag records the index at creation only; ButtonClick asks GetIndex
// anew.
void TKLXSpecialButton::CreateButton() {
  auto* buttons = dynamic_cast<TKLXSpecialButtons*>(GetCollection());
  TWinControl* owner = buttons ? buttons->OwnerControl() : nullptr;
  FBtn = new TKLXSpeedButton(owner);
  FBtn->SetThemeMode(FThemeMode);
  FBtn->OnClick = [this](TObject* s) { ButtonClick(s); };
  FBtn->SetEnabled(true);
  FBtn->SetColor(clBtnFace);
  FBtn->SetCursor(crArrow);
  FBtn->SetTag(GetIndex());
  FBtn->SetHideHint(false);
  if (owner) FBtn->SetParent(owner);
}

void TKLXSpecialButton::ButtonClick(TObject*) {
  // The index is read once before the handler runs, so OnClick and the edit get the same number
  // even if the handler moves items. An owner that is not a TKLXCustomEdit gets no call; OnClick
  // still runs.
  const int index = GetIndex();
  if (FOnClick) FOnClick(this, index);
  auto* buttons = dynamic_cast<TKLXSpecialButtons*>(GetCollection());
  if (auto* edit = buttons ? dynamic_cast<TKLXCustomEdit*>(buttons->OwnerControl()) : nullptr)
    edit->DoBtnClick(FBtn, index);
}

// This goes straight to the click routine without looking at Enabled, so the handlers run for a
// disabled button too.
void TKLXSpecialButton::DoClick() { ButtonClick(FBtn); }

void TKLXSpecialButton::SettingsChanged(TObject* Sender) {
  if (FBtn) {
    FBtn->SetGlyph(FGlyph.get());
    FBtn->SetButtonLayout(FLayout.get());
    FBtn->SetFontFX(FFontFX.get());
    // The button's own font ends its parent's: only a change of the font
    // does that, not one of the glyph or the layout.
    if (Sender == FFont.get() || !FBtn->GetParentFont()) FBtn->SetFont(FFont.get());
    FBtn->SetPngGlyph(FPngGlyph.get());
    FBtn->SetUsePngGlyph(FUsePngGlyph);
  }
  // The notification goes out even when there is no button, and leads to the collection's Update.
  Changed(false);
}

// The given button is only copied from; the item keeps its own button and does not take over
// Value. A null on either side changes nothing.
void TKLXSpecialButton::SetBtn(TKLXSpeedButton* Value) {
  if (FBtn && Value) FBtn->Assign(Value);
}

// Index 0 selects the caption and any other value the hint; the inline SetCaption and SetHint pass
// 0 and 1.
void TKLXSpecialButton::SetString(int Index, const String& Value) {
  if (Index == 0) {
    FCaption = Value;
    if (FBtn) FBtn->SetCaption(Value);
  } else {
    FHint = Value;
    if (FBtn) FBtn->SetHint(Value);
  }
}

void TKLXSpecialButton::SetGlyph(TBitmap* Value) {
  FGlyph->Assign(Value);
  if (FBtn) FBtn->SetGlyph(FGlyph.get());
}

// Like the other plain setters, this one does not call Changed itself, so it asks for no new
// layout.
void TKLXSpecialButton::SetCursor(TCursor Value) {
  FCursor = Value;
  if (FBtn) FBtn->SetCursor(Value);
}

void TKLXSpecialButton::SetGroupIndex(int Value) {
  FGroupIndex = Value;
  if (FBtn) FBtn->SetGroupIndex(Value);
}

// The button's answer comes first because giving it a font of its own can end ParentFont there
// without touching FParentFont; the field only serves when there is no button.
bool TKLXSpecialButton::GetParentFont() const { return FBtn ? FBtn->GetParentFont() : FParentFont; }

void TKLXSpecialButton::SetParentFont(bool Value) {
  FParentFont = Value;
  if (FBtn) FBtn->SetParentFont(Value);
}

void TKLXSpecialButton::SetEnabled(bool Value) {
  FEnabled = Value;
  if (FBtn) FBtn->SetEnabled(Value);
}

// No field backs this setting or Pressed: without a button they read as false and a new value is
// dropped.
bool TKLXSpecialButton::GetAllowAllUp() const { return FBtn && FBtn->GetAllowAllUp(); }
void TKLXSpecialButton::SetAllowAllUp(bool Value) {
  if (FBtn) FBtn->SetAllowAllUp(Value);
}

bool TKLXSpecialButton::GetPressed() const { return FBtn && FBtn->GetPressed(); }
void TKLXSpecialButton::SetPressed(bool Value) {
  if (FBtn) FBtn->SetPressed(Value);
}

// These three setters do not touch the button; they rely on the change handlers set in the
// constructor to carry the new contents over.
void TKLXSpecialButton::SetLayout(TKLXButtonLayout* Value) { FLayout->Assign(Value); }
void TKLXSpecialButton::SetFont(TFont* Value) { FFont->Assign(Value); }
void TKLXSpecialButton::SetFontFX(TKLXFxCaption* Value) { FFontFX->Assign(Value); }

void TKLXSpecialButton::SetThemeMode(TKLXThemeMode Value) {
  FThemeMode = Value;
  if (FBtn) FBtn->SetThemeMode(Value);
}

bool TKLXSpecialButton::GetCtlXP() const { return FBtn && FBtn->GetThemeMode() == ttmPlatform; }

// Only a real change is passed on. With the button in a mode other than ttmPlatform, GetCtlXP is
// already false, so writing false leaves that mode in place instead of replacing it with ttmNone.
void TKLXSpecialButton::SetCtlXP(bool Value) {
  if (Value != GetCtlXP() && FBtn) FBtn->SetThemeMode(Value ? ttmPlatform : ttmNone);
}

void TKLXSpecialButton::SetPngGlyph(TKLXPNGObject* Value) {
  FPngGlyph->Assign(Value);
  if (FBtn) FBtn->SetPngGlyph(FPngGlyph.get());
}

void TKLXSpecialButton::SetUsePngGlyph(bool Value) {
  FUsePngGlyph = Value;
  if (FBtn) FBtn->SetUsePngGlyph(Value);
}

// The image list and both indexes are held by the button alone; without one they read as null, 0
// and 0.
TCustomImageList* TKLXSpecialButton::GetImageList() const { return FBtn ? FBtn->GetImageList() : nullptr; }
void TKLXSpecialButton::SetImageList(TCustomImageList* Value) {
  if (FBtn) FBtn->SetImageList(Value);
}
int TKLXSpecialButton::GetImageIndex() const { return FBtn ? FBtn->GetImageIndex() : 0; }
void TKLXSpecialButton::SetImageIndex(int Value) {
  if (FBtn) FBtn->SetImageIndex(Value);
}
int TKLXSpecialButton::GetListIndex() const { return FBtn ? FBtn->GetListIndex() : 0; }
void TKLXSpecialButton::SetListIndex(int Value) {
  if (FBtn) FBtn->SetListIndex(Value);
}

// CtlXP has a reader but no writer, so it is accepted from a form and not stored again.
void TKLXSpecialButton::DefineProperties(TFiler* Filer) {
  TCollectionItem::DefineProperties(Filer);
  // Older form data carries the theme as a Boolean.
  Filer->DefineProperty(u"CtlXP", [this](TReader* r) { SetCtlXP(r->ReadBoolean()); }, nullptr, false);
}

void TKLXSpecialButton::Assign(const TPersistent* Source) {
  const auto* s = dynamic_cast<const TKLXSpecialButton*>(Source);
  if (!s) {
    TCollectionItem::Assign(Source);
    return;
  }
  SetCaption(s->FCaption);
  SetHint(s->FHint);
  SetGlyph(s->FGlyph.get());
  SetEnabled(s->FEnabled);
  SetCursor(s->FCursor);
  SetGroupIndex(s->FGroupIndex);
  SetLayout(s->FLayout.get());
  SetFont(s->FFont.get());
  SetFontFX(s->FFontFX.get());
  // This must follow SetFont: the font change may give the button its own font and so end
  // ParentFont, and this call puts the source's state back. With a source that uses its parent's
  // font, the reverse order could leave the copy with a font of its own.
  SetParentFont(s->GetParentFont());
  FOnClick = s->FOnClick;
  SetUsePngGlyph(s->FUsePngGlyph);
  SetPngGlyph(s->FPngGlyph.get());
  SetImageList(s->GetImageList());
  SetImageIndex(s->GetImageIndex());
  SetListIndex(s->GetListIndex());
}

// ---------------------------------------------------------------- collection

TKLXSpecialButtons::TKLXSpecialButtons(TWinControl* AOwner, bool Inform)
    : TCollection(GetItemClass()), FOwner(AOwner), FInform(Inform) {}

TKLXSpecialButtons::~TKLXSpecialButtons() {
  // The owner is cleared before the items go, so an Update caused by Clear finds no edit and posts
  // nothing to a control that may itself be closing down.
  FOwner = nullptr;
  Clear();
}

// Being static, it can supply the item class to the base constructor before this object exists.
TCollectionItemClass TKLXSpecialButtons::GetItemClass() { return TKLXSpecialButton::StaticClass(); }

TPersistent* TKLXSpecialButtons::GetOwner() const { return FOwner; }

void TKLXSpecialButtons::Update(TCollectionItem*) {
  if (OnChange) OnChange(this);
  // OnChange above does not depend on FInform; the message does. The handle test comes before
  // GetHandle, which would otherwise create the window just to receive the message.
  if (FInform && dynamic_cast<TKLXCustomEdit*>(FOwner) && FOwner->HandleAllocated())
    PostMessage(FOwner->GetHandle(), WM_SIZE, 0, 0);
}
