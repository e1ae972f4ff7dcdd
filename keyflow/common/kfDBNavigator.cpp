/*
 * Gives a database navigator's buttons their pictures, hints, enabled state and actions. A
 * button's style decides nearly everything: it selects the glyph, the hint text, the rule in
 * UpdateState and the dataset call in Click. Dataset events arrive through TkfNavDataLink, which
 * hands them to the navigator. Pressing a button that moves through the records also starts a
 * timer, whose ticks call Click until the mouse button is released, the pointer leaves or an
 * action fails. The built-in glyphs live in one image list shared by the buttons, created at unit
 * start before the button class is registered.
 */
#include "keyflow/common/kfDBNavigator.h"

#include <algorithm>
#include <any>
#include <cstdlib>

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFPropAccess.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/data/DBConsts.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/Messages.h"

// These names also serve as lookup keys: without their prefix they form hint property names
// (FirstHint) and dialog class names (TkfFilterDialog). Renaming one breaks those lookups.
ORV_ENUM_TYPEINFO(TkfNavButtonStyle, u"nbsFirst", u"nbsPrior", u"nbsNext", u"nbsLast", u"nbsInsert", u"nbsDelete",
                  u"nbsEdit", u"nbsPost", u"nbsCancel", u"nbsRefresh", u"nbsPriorPage", u"nbsNextPage", u"nbsSaveBookmark",
                  u"nbsRestoreBookmark", u"nbsFilterDialog", u"nbsRecordViewDialog", u"nbsLocateDialog",
                  u"nbsSearchDialog", u"nbsCustom")
ORV_SET_TYPEINFO(TkfNavButtonNavStylesEx, TkfNavButtonStyle)
ORV_ENUM_TYPEINFO(TkfNavOption, u"noConfirmDelete", u"noUseInternationalText")
ORV_SET_TYPEINFO(TkfNavOptions, TkfNavOption)
ORV_ENUM_TYPEINFO(TkfNavAutoSizeStyle, u"asSizeNavigator", u"asSizeNavButtons", u"asNone")
ORV_ENUM_TYPEINFO(TkfNavLayout, u"nlHorizontal", u"nlVertical")

namespace {

constexpr char16_t kNotInButtonsList[] = u"Button parameter of RetrieveIndex not in Buttons list";
constexpr char16_t kParentNotNavigator[] = u"Parent of TkfNavButton must be TkfDBNavigator ";
constexpr char16_t kParentNotDefined[] = u"Parent propety of TkfNavButton not defined";
constexpr char16_t kNotADialog[] = u"Dialog of TkfNavButton must be derived from TkfCustomDialog";

// Styles listed here act again and again while the mouse button is held. Keep to plain movement:
// with nbsDelete in the list, holding the button would go on deleting records.
bool IsRepeatStyle(TkfNavButtonStyle s) {
  switch (s) {
    case nbsFirst:
    case nbsPrior:
    case nbsNext:
    case nbsLast:
    case nbsPriorPage:
    case nbsNextPage: return true;
    default: return false;
  }
}

bool IsPageStyle(TkfNavButtonStyle s) { return s == nbsPriorPage || s == nbsNextPage; }

// A hint text with the page size filled in; a text Format cannot take is shown as it is.
String FormatPageHint(const String& text, int moveBy) {
  try {
    return Format(text, {moveBy});
  } catch (const Exception&) {
    return text;
  }
}

// The Keyflow dialog's published methods; empty answers when it has none.
TDataSet* PrimaryDataSetOf(TComponent* dialog) {
  if (!dialog) return nullptr;
  TMethod m = MethodAddress(dialog, u"GetPrimaryDataSet");
  // The any_cast on a pointer yields null instead of throwing when the stored callable has another
  // signature, so a mismatch ends in the same empty answer as a missing method.
  auto* get = m.Assigned() ? std::any_cast<TkfDialogPrimaryDataSetMethod>(&m.Code) : nullptr;
  return get && *get ? (*get)() : nullptr;
}

// Has no null test of its own, unlike PrimaryDataSetOf; Click checks the pointer before calling.
void ExecuteDialog(TComponent* dialog) {
  TMethod m = MethodAddress(dialog, u"Execute");
  auto* execute = m.Assigned() ? std::any_cast<TkfDialogExecuteMethod>(&m.Code) : nullptr;
  if (execute && *execute) (*execute)();
}

// ---- the built-in glyphs

TImageList* gDefaultImages = nullptr;

// The coordinates in DrawGlyphShape are pixels within this 18 by 18 cell, so a new size means new
// shapes.
constexpr int kGlyphSize = 18;
// Fills the cell before drawing and is made transparent by AddMasked, so no shape may use this
// colour as ink.
constexpr TColor kGlyphMask = clFuchsia;

// One picture per style, drawn in `ink` moved by (dx, dy).
void DrawGlyphShape(TCanvas* c, TkfNavButtonStyle style, TColor ink, int dx, int dy) {
  c->GetPen()->SetColor(ink);
  c->GetPen()->SetWidth(1);
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(ink);
  // The points are taken by value because the shift changes them in place.
  auto poly = [&](std::vector<TPoint> points) {
    for (TPoint& p : points) {
      p.x += dx;
      p.y += dy;
    }
    c->Polygon(points);
  };
  // FillRect leaves out the right and bottom edges: box(4, 4, 6, 14) is 2 pixels wide and 10 high.
  auto box = [&](int l, int t, int r, int b) { c->FillRect(TRect{l + dx, t + dy, r + dx, b + dy}); };
  auto frame = [&](int l, int t, int r, int b) { c->FrameRect(TRect{l + dx, t + dy, r + dx, b + dy}); };
  switch (style) {
    case nbsFirst:
      box(4, 4, 6, 14);
      poly({{13, 4}, {13, 13}, {8, 9}});
      break;
    case nbsPrior: poly({{11, 4}, {11, 13}, {6, 9}}); break;
    case nbsNext: poly({{7, 4}, {7, 13}, {12, 9}}); break;
    case nbsLast:
      poly({{5, 4}, {5, 13}, {10, 9}});
      box(12, 4, 14, 14);
      break;
    case nbsInsert:
      box(8, 4, 10, 14);
      box(4, 8, 14, 10);
      break;
    case nbsDelete: box(4, 8, 14, 10); break;
    case nbsEdit: poly({{4, 12}, {14, 12}, {9, 6}}); break;
    case nbsPost: poly({{3, 9}, {5, 7}, {8, 10}, {13, 4}, {15, 6}, {8, 13}}); break;
    case nbsCancel:
      poly({{4, 5}, {5, 4}, {14, 13}, {13, 14}});
      poly({{13, 4}, {14, 5}, {5, 14}, {4, 13}});
      break;
    case nbsRefresh:
      frame(4, 5, 14, 14);
      frame(5, 6, 13, 13);
      box(9, 4, 14, 7);  // a gap in the loop ...
      poly({{9, 2}, {9, 9}, {13, 5}});  // ... with the arrow's head
      break;
    case nbsPriorPage:
      poly({{9, 4}, {9, 13}, {4, 9}});
      poly({{14, 4}, {14, 13}, {9, 9}});
      break;
    case nbsNextPage:
      poly({{4, 4}, {4, 13}, {9, 9}});
      poly({{9, 4}, {9, 13}, {14, 9}});
      break;
    case nbsSaveBookmark: poly({{5, 3}, {13, 3}, {13, 15}, {9, 11}, {5, 15}}); break;
    case nbsRestoreBookmark:
      poly({{9, 3}, {15, 3}, {15, 13}, {12, 10}, {9, 13}});
      poly({{7, 8}, {7, 15}, {3, 11}});
      break;
    case nbsFilterDialog: poly({{3, 4}, {15, 4}, {10, 10}, {10, 15}, {8, 15}, {8, 10}}); break;
    case nbsRecordViewDialog:
      frame(3, 3, 15, 15);
      box(3, 3, 15, 6);
      box(5, 8, 13, 9);
      box(5, 11, 13, 12);
      break;
    case nbsLocateDialog:
      // FrameRect draws a line one pixel thick; the second frame, one pixel further in, makes it
      // two.
      frame(3, 3, 11, 11);
      frame(4, 4, 10, 10);
      poly({{10, 11}, {11, 10}, {15, 14}, {14, 15}});
      break;
    case nbsSearchDialog:
      box(3, 8, 8, 14);
      box(10, 8, 15, 14);
      box(4, 4, 7, 8);
      box(11, 4, 14, 8);
      box(7, 9, 11, 11);
      break;
    case nbsCustom: break;
  }
}

// Adds two images per style in enum order, the normal one and then the disabled one, so a style's
// pair starts at 2 * style: nbsNext (2) owns images 4 and 5. SetDefaultGlyph depends on this
// order. The loop stops before nbsCustom, which has no picture.
void BuildDefaultImages() {
  gDefaultImages = new TImageList(nullptr, kGlyphSize, kGlyphSize);
  for (int s = nbsFirst; s <= nbsSearchDialog; ++s) {
    const auto style = static_cast<TkfNavButtonStyle>(s);
    for (bool disabled : {false, true}) {
      TBitmap glyph(kGlyphSize, kGlyphSize);
      TCanvas* c = glyph.GetCanvas();
      c->GetBrush()->SetColor(kGlyphMask);
      c->FillRect(TRect{0, 0, kGlyphSize, kGlyphSize});
      if (disabled) {
        // Engraved: a light copy under a grey one.
        DrawGlyphShape(c, style, clWhite, 1, 1);
        DrawGlyphShape(c, style, clGray, 0, 0);
      } else {
        DrawGlyphShape(c, style, clBlack, 0, 0);
      }
      gDefaultImages->AddMasked(&glyph, kGlyphMask);
    }
  }
}

}  // namespace

// The images exist before the class can be created through the registry, and go after it is
// unregistered. Resetting the pointer makes DefaultNavigatorImages answer nullptr from then on
// instead of a freed list.
ORV_UNIT(kfDBNavigator, UnitLevel::KeyflowCommon, 40,
         [] {
           BuildDefaultImages();
           RegisterClass(TkfNavButton::StaticClass());
         },
         [] {
           UnRegisterClass(TkfNavButton::StaticClass());
           delete gDefaultImages;
           gDefaultImages = nullptr;
         });

// The list remains the property of this unit; callers share it and must not free it.
TImageList* DefaultNavigatorImages() { return gDefaultImages; }

// Cuts off the three letters of the prefix, so nbsPriorPage becomes PriorPage. A style name with a
// prefix of another length would come out wrong.
String kfNavStyleName(TkfNavButtonStyle style) {
  return GetEnumName(TypeInfoOf<TkfNavButtonStyle>(), style).substr(3);
}

// ---- TkfNavDataLink

ORV_CLASS_IMPL(TkfNavDataLink, TDataLink)

TkfNavDataLink::~TkfNavDataLink() { FNavigator = nullptr; }

// A link without a navigator drops its events; the two methods below do the same.
void TkfNavDataLink::EditingChanged() {
  if (FNavigator) FNavigator->EditingChanged();
}

void TkfNavDataLink::DataSetChanged() {
  if (FNavigator) FNavigator->DataChanged();
}

void TkfNavDataLink::ActiveChanged() {
  if (FNavigator) FNavigator->ActiveChanged();
}

// ---- TkfNavRepeatInterval

ORV_CLASS_IMPL_PUBLISHED(TkfNavRepeatInterval, TPersistent) {
  // StartRepeat and RepeatTimerTick fall back on the same 500 and 100 milliseconds when a button
  // has no navigator, so change the numbers together.
  p.Int("InitialDelay", &TkfNavRepeatInterval::GetInitialDelay, &TkfNavRepeatInterval::SetInitialDelay, 500)
      .Int("Interval", &TkfNavRepeatInterval::GetInterval, &TkfNavRepeatInterval::SetInterval, 100);
}

void TkfNavRepeatInterval::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TkfNavRepeatInterval*>(Source)) {
    FInitialDelay = s->FInitialDelay;
    FRepeatInterval = s->FRepeatInterval;
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TkfNavButton

ORV_COMPONENT_IMPL_PUBLISHED(TkfNavButton, TkfSpeedButton) {
  // Static because their addresses are handed to Event below and must outlive this function.
  static const TTypeInfo updateStateEvent = MakeMethodType("TkfUpdateStateEvent");
  static const TTypeInfo dialogEvent = MakeMethodType("TkfCustomDialogEvent");
  // Writes go through SetGivenHint rather than SetHint, so that a text set through the property
  // counts as the user's own. Index is not stored, as it is worked out from the button's place in
  // the list.
  p.Str("Hint", &TkfNavButton::GetHint, &TkfNavButton::SetGivenHint)
      .Stored(&TkfNavButton::IsHintStored)
      .Object("Dialog", &TkfNavButton::GetDialog, &TkfNavButton::SetDialog)
      .Int("Index", &TkfNavButton::GetIndex, &TkfNavButton::SetIndex)
      .Stored(false)
      .Bool("LineBreak", &TkfNavButton::GetLineBreak, &TkfNavButton::SetLineBreak, false)
      .Enum("Style", &TkfNavButton::GetStyle, &TkfNavButton::SetStyle)
      .Bool("Visible", &TkfNavButton::GetVisible, &TkfNavButton::SetVisible, true)
      .Event("OnAfterCreateDialog", &TkfNavButton::OnAfterCreateDialog, &dialogEvent)
      .Event("OnRowChanged", &TkfNavButton::OnRowChanged)
      .Event("OnUpdateState", &TkfNavButton::OnUpdateState, &updateStateEvent);
}

TkfNavButton::TkfNavButton(TComponent* AOwner) : TkfSpeedButton(AOwner) {}

long TkfNavButton::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IkfCollectionItem)) return S_OK;
  return TkfSpeedButton::QueryInterface(iid, obj);
}

IkfCollection* TkfNavButton::GetCollection() { return GetNavButtons(); }

// The timer's callback holds this button's pointer, so the repeat must end before the button goes.
TkfNavButton::~TkfNavButton() { StopRepeat(); }

namespace {
// The navigator a button sits on, without complaint when there is none.
TkfDBNavigator* NavigatorOf(TkfNavButton* b, TkfNavButtons* buttons) {
  if (buttons) return buttons->GetNavigator();
  return dynamic_cast<TkfDBNavigator*>(b->GetParent());
}
}  // namespace

// Either finds the list, directly or through the parent, or shows the error and leaves through
// Abort. Code that can run before the button has a parent should ask NavigatorOf first, as
// SetStyle and SetDialog do.
TkfNavButtons* TkfNavButton::GetNavButtons() {
  if (FNavButtons) return FNavButtons;
  if (auto* nav = dynamic_cast<TkfDBNavigator*>(GetParent())) return nav->GetButtons();
  if (Application) Application->ShowException(EInvalidOperation(kParentNotDefined));
  Abort();
}

TkfDBNavigator* TkfNavButton::GetNavigator() { return GetNavButtons()->GetNavigator(); }

void TkfNavButton::SetParent(TWinControl* AParent) {
  TkfSpeedButton::SetParent(AParent);
  // A null parent is accepted, so a button can be detached.
  if (AParent && !dynamic_cast<TkfDBNavigator*>(AParent)) {
    MessageDlg(kParentNotNavigator + AParent->GetName(), mtError, TMsgDlgButtons{mbOK});
    Abort();
  }
}

void TkfNavButton::SetName(const String& NewName) {
  TkfSpeedButton::SetName(NewName);
  if (OnUpdateName) OnUpdateName(this);
}

// The position is searched for on each call rather than stored, so it cannot go stale when buttons
// move. A button missing from its list raises an exception instead of answering -1.
int TkfNavButton::GetIndex() {
  TkfNavButtons* buttons = GetNavButtons();
  for (int i = 0; i < buttons->GetCount(); ++i)
    if (buttons->GetButton(i) == this) return i;
  throw EInvalidOperation(kNotInButtonsList);
}

void TkfNavButton::SetIndex(int Value) {
  TkfDBNavigator* nav = GetNavigator();
  // Writes are ignored while the navigator is loading. GetIndex may throw, so a button outside the
  // list never reaches MoveButton.
  if (Value == GetIndex() || nav->ComponentState().Contains(csLoading)) return;
  nav->MoveButton(this, Value);
  GetNavButtons()->UpdateButtonsRect();
}

void TkfNavButton::SetLineBreak(bool Value) {
  if (FLineBreak == Value) return;
  FLineBreak = Value;
  // GetNavButtons would show an error and abort for a button without a parent, hence the question
  // to NavigatorOf first.
  if (!ComponentState().Contains(csLoading) && NavigatorOf(this, FNavButtons)) GetNavButtons()->UpdateButtonsRect();
}

void TkfNavButton::SetStyle(TkfNavButtonStyle Value) {
  FStyle = Value;
  // An index of -1 also stands for a built-in glyph in use, so that glyph follows the new style
  // while a picture chosen by index stays.
  if (GetImageIndex() == -1) SetDefaultGlyph();
  if (!NavigatorOf(this, FNavButtons)) return;
  // GetHintText is called for its side effect of setting the button's hint; the returned string is
  // not needed.
  String hint;
  GetHintText(hint);
  UpdateState(usOther);
}

void TkfNavButton::SetDialog(TComponent* Value) {
  if (FDialog == Value) return;
  // The check comes before any change, so a refused object leaves the present dialog in place.
  if (Value && !kfObjectInheritsFrom(Value, u"TkfCustomDialog")) throw EInvalidOperation(kNotADialog);
  if (FDialog) {
    FDialog->RemoveFreeNotification(this);
    // A dialog owned by this button dies when it is replaced; one with another owner lives on.
    if (FDialog->GetOwner() == this) FDialog->Free();
  }
  FDialog = Value;
  if (FDialog) {
    FDialog->FreeNotification(this);
    const String name = FDialog->ClassName();
    // The class name selects the style: TkfFilterDialog loses three characters and gives
    // nbsFilterDialog. A class without a matching style yields a negative value and the style
    // stays as it is. The std::min keeps substr within a name shorter than three characters.
    const Int64 style = GetEnumValue(TypeInfoOf<TkfNavButtonStyle>(), u"nbs" + name.substr(std::min<size_t>(3, name.size())));
    if (style >= 0) SetStyle(static_cast<TkfNavButtonStyle>(style));
  }
  if (NavigatorOf(this, FNavButtons)) UpdateState(usOther);
}

void TkfNavButton::Notification(TComponent* AComponent, TOperation Operation) {
  TkfSpeedButton::Notification(AComponent, Operation);
  // Runs for dialogs with other owners too, thanks to FreeNotification in SetDialog. Without the
  // reset, FDialog would point to a destroyed object.
  if (Operation == opRemove && AComponent == FDialog) {
    FDialog = nullptr;
    if (NavigatorOf(this, FNavButtons) && !ComponentState().Contains(csDestroying)) UpdateState(usOther);
  }
}

bool TkfNavButton::UsesDefaultGlyph() const { return FDefaultGlyph; }

// A built-in glyph is reported as -1 although the base class holds a real index. For nbsLast (3)
// the base has 6, a number that means something only in the shared list.
int TkfNavButton::GetImageIndex() const { return FDefaultGlyph ? -1 : TkfSpeedButton::GetImageIndex(); }

void TkfNavButton::SetImageIndex(int Value) {
  if (Value == -1) {
    SetDefaultGlyph();
    return;
  }
  FDefaultGlyph = false;
  // The same index names another picture in the built-in list, so the navigator's own list is set
  // before the index.
  if (TkfDBNavigator* nav = NavigatorOf(this, FNavButtons)) SetImageList(nav->GetImageList());
  TkfSpeedButton::SetImageIndex(Value);
}

void TkfNavButton::SetDefaultGlyph() {
  // Nothing is done during loading; Loaded makes up for it.
  if (FStyle == nbsCustom || ComponentState().Contains(csLoading)) return;
  FDefaultGlyph = true;
  SetImageList(DefaultNavigatorImages());
  // First image of the style's pair: nbsEdit (6) gives 12, with the disabled picture at 13. The
  // base method is called because this class's own SetImageIndex would clear FDefaultGlyph again.
  TkfSpeedButton::SetImageIndex(2 * FStyle);
  SetNumGlyphs(2);
}

void TkfNavButton::Loaded() {
  TkfSpeedButton::Loaded();
  // Looks like a no-op but is not: with loading over, -1 now installs the built-in glyph, and any
  // other index picks up the navigator's image list.
  SetImageIndex(GetImageIndex());
  TkfDBNavigator* nav = NavigatorOf(this, FNavButtons);
  if (nav && nav->GetOptions().Contains(noUseInternationalText)) {
    String hint;
    GetHintText(hint);
  }
}

// Marks the text as the button's own, which allows GetHintText and RefreshHint to replace it
// later.
void TkfNavButton::SetHintFrom(const String& Hint, const String& Template) {
  SetHint(Hint);
  FOwnHint = Hint;
  FHintTemplate = Template;
  FHintGiven = false;
}

void TkfNavButton::SetGivenHint(const String& Value) {
  SetHint(Value);
  // Repeating the button's own text does not make it the user's. If FOwnHint is "Next", setting
  // "Next" leaves the flag false and setting "Forward" makes it true. While FOwnHint is empty, any
  // text counts as given, even an empty one.
  FHintGiven = FOwnHint.empty() || Value != FOwnHint;
}

void TkfNavButton::GetHintText(String& Hint) {
  // Sets the button's hint too: a text the button made itself is told
  // apart from one the user gave it, and its template kept for MoveBy.
  TkfDBNavigator* nav = NavigatorOf(this, FNavButtons);
  Hint = GetHint();
  // The second test catches a hint changed through SetHint, which leaves FHintGiven alone.
  const bool usersOwn = FHintGiven || (!Hint.empty() && Hint != FOwnHint);
  if (!nav || FStyle == nbsCustom) return;
  // The user's text is kept unless noUseInternationalText is set; with that option the language
  // text replaces it.
  if (usersOwn && !nav->GetOptions().Contains(noUseInternationalText)) return;
  // Stays empty when there is no global text object, no navigator section or no property of that
  // name, and the hint is then emptied as well.
  String text;
  if (TkfIntl* intl = kfGlobalIntl())
    if (TkfDBNavigatorIntl* texts = intl->GetNavigator())
      if (PPropInfo prop = GetPropInfo(texts->GetHints(), kfNavStyleName(FStyle) + u"Hint", TTypeKinds{tkUString}))
        text = GetStrProp(texts->GetHints(), prop);
  // For the page styles a template "Back %d" and a MoveBy of 10 give "Back 10". The unfilled
  // template is stored beside it, so that RefreshHint can fill in another number.
  Hint = IsPageStyle(FStyle) ? FormatPageHint(text, nav->GetMoveBy()) : text;
  SetHintFrom(Hint, text);
}

void TkfNavButton::RefreshHint() {
  TkfDBNavigator* nav = NavigatorOf(this, FNavButtons);
  // A hint that differs from the button's own text belongs to the user and is left alone.
  if (!nav || !IsPageStyle(FStyle) || FHintTemplate.empty() || GetHint() != FOwnHint) return;
  SetHintFrom(FormatPageHint(FHintTemplate, nav->GetMoveBy()), FHintTemplate);
}

// Lets the event handlers decide first and applies the built-in rule for the style after them.
// Requires a navigator, since GetNavigator aborts without one. An exception from OnRowChanged
// reaches the caller, unlike one from OnUpdateState.
void TkfNavButton::UpdateState(TkfUpdateCause Cause) {
  TkfDBNavigator* nav = GetNavigator();
  const bool before = GetEnabled();
  if (OnUpdateState) {
    try {
      OnUpdateState(nav, this, Cause);
    } catch (...) {
      return;  // the handler's failure leaves the button as it was
    }
  }
  if (Cause == usDataChanged && OnRowChanged) OnRowChanged(this);
  // A changed enabled state means a handler has decided, and its choice stands. A handler that
  // sets the value already present looks like one that did nothing, so the built-in rule still
  // runs and may overrule it.
  if (GetEnabled() != before || FStyle == nbsCustom) return;

  TDataSet* ds = nav->GetDataSet(false);
  if (!ds) {
    SetEnabled(false);
    return;
  }
  // Needs both an active link and an enabled navigator; each rule below builds on it.
  const bool active = nav->FDataLink->GetActive() && nav->GetEnabled();
  const bool bof = ds->GetBOF();
  const bool eof = ds->GetEOF();
  const bool canModify = ds->GetCanModify();
  const bool editing = nav->FDataLink->GetEditing();
  bool enabled = false;
  switch (FStyle) {
    case nbsFirst:
    case nbsPrior:
    case nbsPriorPage: enabled = active && !bof; break;
    case nbsNext:
    case nbsLast:
    case nbsNextPage: enabled = active && !eof; break;
    case nbsInsert:
    case nbsRefresh: enabled = active && canModify; break;
    // BOF and EOF together mean an empty dataset, which has no record to delete.
    case nbsDelete: enabled = active && canModify && !(bof && eof); break;
    case nbsEdit: enabled = active && canModify && !editing; break;
    case nbsPost:
    case nbsCancel: enabled = active && canModify && editing; break;
    case nbsSaveBookmark: enabled = active; break;
    case nbsRestoreBookmark:
      // The bookmark lookup is not repeated for a change of editing state; the button stays as it
      // was.
      if (Cause == usEditingChanged) return;
      enabled = active && !nav->FindSavedBookmark(ds, false).empty();
      break;
    case nbsFilterDialog:
    case nbsRecordViewDialog:
    case nbsLocateDialog:
    // Without a dialog the button is enabled, as Click can find or create one through
    // GetDialogFor. An assigned dialog must first answer with a primary dataset.
    case nbsSearchDialog: enabled = active && (!FDialog || PrimaryDataSetOf(FDialog)); break;
    case nbsCustom: return;
  }
  SetEnabled(enabled);
}

void TkfNavButton::Click() {
  TkfSpeedButton::Click();
  try {
    TkfDBNavigator* nav = GetNavigator();
    TDataSet* ds = nav->GetDataSet(true);
    switch (FStyle) {
      case nbsFirst: ds->First(); break;
      case nbsPrior: ds->Prior(); break;
      case nbsNext: ds->Next(); break;
      case nbsLast: ds->Last(); break;
      case nbsInsert: ds->Insert(); break;
      case nbsEdit: ds->Edit(); break;
      case nbsPost: ds->Post(); break;
      case nbsCancel: ds->Cancel(); break;
      case nbsRefresh: ds->Refresh(); break;
      case nbsDelete:
        // The leading "no" is the enum's prefix, not a negation: the question is asked when the
        // option is present.
        if (nav->GetOptions().Contains(noConfirmDelete)) {
          const String question = kfGlobalIntl() ? kfGlobalIntl()->GetNavigator()->ConfirmDeleteMessage : String();
          if (MessageDlg(question, mtConfirmation, mbOKCancel) == mrCancel) return;
        }
        ds->Delete();
        break;
      // The style alone sets the direction: with a MoveBy of -10 this still goes 10 records back,
      // and nbsNextPage 10 forward.
      case nbsPriorPage: ds->MoveBy(-std::abs(nav->GetMoveBy())); break;
      case nbsNextPage: ds->MoveBy(std::abs(nav->GetMoveBy())); break;
      case nbsSaveBookmark: nav->FindSavedBookmark(ds, true); break;
      case nbsRestoreBookmark: {
        try {
          ds->GotoBookmark(nav->FindSavedBookmark(ds, false));
        } catch (...) {
          // A bookmark that can no longer be reached discards what was saved for this dataset, and
          // the click ends without an error.
          nav->ClearBookmarks(ds);
        }
        break;
      }
      case nbsFilterDialog:
      case nbsRecordViewDialog:
      case nbsLocateDialog:
      case nbsSearchDialog:
        if (TComponent* dialog = GetDialogFor(ds)) ExecuteDialog(dialog);
        break;
      case nbsCustom: break;
    }
  } catch (...) {
    // A held button would run into the same failure at each tick, so the repeat ends before the
    // exception travels on.
    StopRepeat();
    throw;
  }
}

// Answers the assigned dialog, or else an existing one that serves this dataset, or else a new
// one. SetDialog keeps the result, so later clicks return at once.
TComponent* TkfNavButton::GetDialogFor(TDataSet* DataSet) {
  if (!kfIsDialogStyle(FStyle)) return nullptr;
  if (FDialog) return FDialog;
  if (ComponentState().Contains(csDesigning)) return nullptr;
  TkfDBNavigator* nav = GetNavigator();
  // Filter dialogs are sought in and owned by the dataset, so navigators on the same dataset can
  // share one; the other kinds belong to the navigator.
  TComponent* scope = FStyle == nbsFilterDialog ? static_cast<TComponent*>(DataSet) : nav;
  // Reverses the naming used in SetDialog: nbsFilterDialog leads to the class TkfFilterDialog,
  // which must be registered.
  const TClass cls = FindClass(u"Tkf" + kfNavStyleName(FStyle));
  for (int i = 0; i < scope->ComponentCount(); ++i) {
    TComponent* c = scope->Components(i);
    // Compares the exact class, so a dialog of a derived class is not picked up here.
    if (c->ClassType() == cls && PrimaryDataSetOf(c) == DataSet) {
      SetDialog(c);
      return FDialog;
    }
  }
  auto* dialog = dynamic_cast<TComponent*>(CreateInstance(cls, scope));
  if (!dialog) return nullptr;
  SetDialog(dialog);
  if (!kfSetObjectPropByName(dialog, u"SearchTable", DataSet))
    kfSetObjectPropByName(dialog, u"DataSource", nav->GetDataSource());
  // Called last, when the dialog is already connected to its data and the handler can adjust it.
  if (OnAfterCreateDialog) OnAfterCreateDialog(dialog);
  return FDialog;
}

// ---- repeat

void TkfNavButton::StartRepeat() {
  if (!IsRepeatStyle(FStyle)) return;
  StopRepeat();
  if (FRetired) {
    FRetired->Free();
    FRetired = nullptr;
  }
  FTimer = new TTimer(this);
  TkfDBNavigator* nav = NavigatorOf(this, FNavButtons);
  // The first tick waits for the longer delay, and RepeatTimerTick then shortens it. With the
  // defaults the ticks come at about 500, 600 and 700 milliseconds.
  FTimer->SetInterval(static_cast<Cardinal>(nav ? nav->GetRepeatInterval()->GetInitialDelay() : 500));
  FTimer->SetOnTimer([this](TObject* sender) { RepeatTimerTick(sender); });
  FTimer->SetEnabled(true);
}

void TkfNavButton::StopRepeat() {
  if (!FTimer) return;
  // A timer is not freed from its own tick: it is switched off and goes
  // with the button, or at the next repeat.
  FTimer->SetEnabled(false);
  TTimer* timer = FTimer;
  // Cleared before the timer is freed, so a second StopRepeat does nothing and a running tick can
  // see that the repeat is over.
  FTimer = nullptr;
  if (FInTick)
    FRetired = timer;
  else
    timer->Free();
}

void TkfNavButton::RepeatTimerTick(TObject*) {
  // Tells StopRepeat that it is running inside the timer's own event, whether called just below or
  // from a failing Click, so the timer is set aside instead of freed. Both ways out must reset it.
  FInTick = true;
  try {
    // Checked before acting, so a release since the last tick does not cause one more step.
    if (!FControlState.Contains(csLButtonDown)) StopRepeat();
    if (FTimer) {
      TkfDBNavigator* nav = NavigatorOf(this, FNavButtons);
      // Must come before Click, which can stop the repeat and leave FTimer null.
      FTimer->SetInterval(static_cast<Cardinal>(nav ? nav->GetRepeatInterval()->GetInterval() : 100));
      Click();
    }
  } catch (...) {
    FInTick = false;
    throw;
  }
  FInTick = false;
}

void TkfNavButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TkfSpeedButton::MouseDown(Button, Shift, X, Y);
  StartRepeat();
  TkfDBNavigator* nav = NavigatorOf(this, FNavButtons);
  if (nav && nav->IsTransparent()) PaintTransparentBackground();
}

void TkfNavButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  StopRepeat();
  TkfSpeedButton::MouseUp(Button, Shift, X, Y);
  PaintTransparentBackground();
}

void TkfNavButton::CMMouseEnter(TMessage& M) {
  TkfSpeedButton::CMMouseEnter(M);
  // Coming back with the mouse button still held resumes the repeat that CMMouseLeave stopped,
  // starting with the initial delay. A negative GetAsyncKeyState means the key is down now; after
  // a release outside, csLButtonDown is stale and is removed instead.
  if (FControlState.Contains(csLButtonDown) && GetAsyncKeyState(VK_LBUTTON) < 0)
    StartRepeat();
  else
    FControlState.Exclude(csLButtonDown);
}

void TkfNavButton::CMMouseLeave(TMessage& M) {
  TkfSpeedButton::CMMouseLeave(M);
  if (FControlState.Contains(csLButtonDown)) StopRepeat();
  if (GetEnabled()) PaintTransparentBackground();
}

void TkfNavButton::CMEnabledChanged(TMessage& M) {
  TkfSpeedButton::CMEnabledChanged(M);
  PaintTransparentBackground();
}

void TkfNavButton::PaintTransparentBackground() {
  TkfDBNavigator* nav = NavigatorOf(this, FNavButtons);
  if (!nav || !nav->IsTransparent() || !nav->HandleAllocated()) return;
  const BOOL erase = nav->GetTransparentClearsBackground() ? TRUE : FALSE;
  // The button's area in its navigator, and upward while the levels are transparent.
  const TPoint origin = ClientToScreen(TPoint{0, 0});
  for (TWinControl* level = nav; level && level->HandleAllocated(); level = level->GetParent()) {
    // Screen coordinates link the levels: for a button at (100, 50) and a level whose client area
    // starts at (80, 40), the area begins at (20, 10).
    const TPoint topLeft = level->ScreenToClient(origin);
    const TRect r{topLeft.x, topLeft.y, topLeft.x + GetWidth(), topLeft.y + GetHeight()};
    InvalidateRect(level->GetHandle(), &r, erase);
    // Tested after the invalidation, so the first level without the transparent style is still
    // repainted; the levels above it are not needed for the background.
    if (!(GetWindowLong(level->GetHandle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT)) break;
  }
}
