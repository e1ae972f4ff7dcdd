// The edit engine: text model, caret and selection rules, the central edit
// operation, validation and the bound label.
#include "klx/edits/KLXBaseEdit.h"

#include <algorithm>
#include <cassert>

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXSimpleLabel.h"
#include "klx/controls/KLXControl.h"
#include "klx/controls/KLXFaceController.h"
#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXBuffer.h"
#include "klx/core/KLXClass.h"
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXGraphUtils.h"
#include "klx/edits/KLXCaret.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"

ORV_CLASS_IMPL_PUBLISHED(TKLXBaseEdit, TKLXCustomBevelPanel) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Int("Cursor", &TKLXBaseEdit::GetCursor, &TKLXBaseEdit::SetCursor, crIBeam, TypeInfoCursor());
  using C = TKLXBaseEdit;
  // A value equal to its default is left out of form data, so a default here has to change
  // together with the constructor. If the constructor stopped calling SetTabStop(true) while the
  // default stayed true, a saved edit with TabStop true would load with it false.
  p.Object("Bevel", &C::GetBevel, &C::SetBevel)
      .Bool("FocusOnMouseAbove", &C::GetFocusOnMouseAbove, &C::SetFocusOnMouseAbove, false)
      .Object("Caret", &C::GetCaret, &C::SetCaret)
      .Int("HighlightBack", &C::GetHighlightBack, &C::SetHighlightBack, clHighlight, TypeInfoColor())
      .Int("HighlightText", &C::GetHighlightText, &C::SetHighlightText, clHighlightText, TypeInfoColor())
      .Bool("UseGlobalTimer", &C::GetUseGlobalTimer, &C::SetUseGlobalTimer, false)
      .Object("Validator", &C::GetValidator, &C::SetValidator)
      .Str("ValidationMsgString", &C::GetValidationMsgString, &C::SetValidationMsgString)
      .Event("OnChange", &C::OnChange)
      .Event("OnModified", &C::OnModified)
      .Event("OnCursorPosChanged", &C::OnCursorPosChanged)
      .Event("OnTextChangedAt", &C::OnTextChangedAt)
      .Event("OnValidationError", &C::OnValidationError)
      .Event("OnMouseWheel", &C::OnMouseWheel)
      // The edit starts with a colour of its own and in the tab order.
      .Bool("ParentColor", &C::GetParentColor, &C::SetParentColor, false)
      .Bool("TabStop", &C::GetTabStop, &C::SetTabStop, true);
}

namespace {
constexpr int kDefaultHeight = 21;
}  // namespace

TKLXBaseEdit::TKLXBaseEdit(TComponent* AOwner) : TKLXCustomBevelPanel(AOwner) {
  FCaret = std::make_unique<TKLXCaret>(this);
  FOptions = TKLXEditOptions{eoAllowCopy, eoAllowCut, eoAllowPaste};
  FFont3D = std::make_unique<TKLX3DCaption>(this);
  // The handler captures this, which is why the destructor detaches it before the caption object
  // goes.
  FFont3D->SetOnChange([this](TObject* s) { ObjectChange(s); });
  FDelimiters.set(' ');
  FUndoBuffer = std::make_unique<TKLXDynLIFOBuffer>(nullptr);
  FRedoBuffer = std::make_unique<TKLXDynLIFOBuffer>(nullptr);
  // The buffers hold untyped pointers, so this handler is what gives a dropped item its type back
  // and deletes it as the TKLXUndoRecord that PushUndo made.
  for (TKLXDynLIFOBuffer* b : {FUndoBuffer.get(), FRedoBuffer.get()})
    b->SetOnDestroyItem([](TObject*, void* item) { delete static_cast<TKLXUndoRecord*>(item); });
  FControlStyle.Exclude(csAcceptsControls);
  // With csSetCaption in the style, naming the control would also write the name into its text.
  FControlStyle.Exclude(csSetCaption);
  // The edit paints its whole area itself: no parent background shows through, and csOpaque tells
  // the parent not to paint beneath it.
  FControlStyle.Exclude(csParentBackground);
  FControlStyle.Include(csOpaque);
  FControlStyle.Include(csDoubleClicks);
  SetHeight(kDefaultHeight);
  GetBevel()->SetDefaultMode(bmWindows);
  FCaret->SetCol(1);
  SetCursor(crIBeam);
  SetColor(clWindow);
  SetTabStop(true);
  FDoubleClickCX = GetSystemMetrics(SM_CXDOUBLECLK);
  FDoubleClickCY = GetSystemMetrics(SM_CYDOUBLECLK);
  FDoubleClickTimeout = GetDoubleClickTime();
}

// The timer stops first, so that it cannot fire into an edit that is being taken apart. The undo
// records go while their buffers and the delete handler still exist.
TKLXBaseEdit::~TKLXBaseEdit() {
  StopSelectionTimer();
  FBack.reset();
  FUndoBuffer->Clear();
  FRedoBuffer->Clear();
  FCaret.reset();
  FFont3D->SetOnChange(nullptr);
}

long TKLXBaseEdit::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXValidatedControl, IKLXControlStateInfo)) return S_OK;
  return TKLXCustomBevelPanel::QueryInterface(iid, obj);
}

bool TKLXBaseEdit::LoadingOrReading() const {
  return ComponentState().Contains(csLoading) || ComponentState().Contains(csReading);
}

bool TKLXBaseEdit::Destroying() const { return ComponentState().Contains(csDestroying); }

bool TKLXBaseEdit::HasFocus() { return HandleAllocated() && Focused(); }

// Without an application object insert mode counts as on. FForceOverwriteMode wins over both.
bool TKLXBaseEdit::InsertMode() const {
  TKLXApplication* app = KLXApplication();
  const bool insert = !app || app->GetEditMode().Contains(emInsert);
  return insert && !FForceOverwriteMode;
}

// True while the application's edit mode holds emShift or while FSelMode is set;
// ApplySelectionRule then stretches the selection with the caret instead of dropping it.
bool TKLXBaseEdit::ExtendingSelection() const {
  TKLXApplication* app = KLXApplication();
  return (app && app->GetEditMode().Contains(emShift)) || FSelMode;
}

// ---------------------------------------------------------------- text

const String& TKLXBaseEdit::GetText() {
  TextRead();
  return FText.Whole();
}

void TKLXBaseEdit::SetText(const String& Value) {
  // The comparison uses the whole Value, before MaxLength cuts it. Assigning the text the edit
  // already has moves neither caret nor selection.
  if (FText == Value || !AcceptsText(Value)) return;
  std::size_t keep = Value.size();
  // With MaxLength 3 and a Value of "ab" plus a surrogate pair, keep starts at 3, the unit at
  // index 2 is the first half of the pair, and keep drops to 2. A MaxLength of 0 means no limit.
  if (FMaxLength > 0 && static_cast<int>(keep) > FMaxLength) {
    keep = static_cast<std::size_t>(FMaxLength);
    // A character of two units is kept whole or not at all.
    if (Value[keep - 1] >= 0xD800 && Value[keep - 1] < 0xDC00) --keep;
  }
  FText = Value.substr(0, keep);
  FHiddenLeft = 0;
  SetCurrentChar(1);
  // Comes after the caret move, because dropping a selection takes FSelStart from FCurrentChar.
  SetInteger(2, 0);
  TextAssigned();
}

String TKLXBaseEdit::GetSelText() const {
  // SetInteger stores the selection start and length unchecked, so a range that begins outside the
  // text is caught here and gives an empty string.
  if (FSelLength <= 0 || FSelStart < 1 || FSelStart > GetLength()) return String();
  return FText.substr(FSelStart - 1, FSelLength);
}

// Must run before the text changes, since it stores the selection and caret as they are now. A
// step made while undoing goes to the redo buffer, and one made while redoing goes back to the
// undo buffer and leaves the remaining redo steps alone. Only a fresh edit clears the redo buffer,
// because its steps no longer fit the text. The buffer takes over the record.
void TKLXBaseEdit::PushUndo(int start, const String& oldText, const String& newText) {
  auto* r = new TKLXUndoRecord{newText, oldText, start, FSelStart, FSelLength, static_cast<int>(newText.size()),
                               FCurrentChar};
  if (FUndoing) {
    FRedoBuffer->Put(r);
    FCanRedo = true;
  } else {
    FUndoBuffer->Put(r);
    FCanUndo = true;
    if (!FRedoing) {
      FRedoBuffer->Clear();
      FCanRedo = false;
    }
  }
}

// The one operation behind typing, deleting, pasting and replaying: it replaces the selected range
// with Value, or inserts at FSelStart when nothing is selected. It first settles the exact range,
// then refuses or ignores the step, and only after that touches any text, so an early return
// leaves the text and undo buffers unchanged.
void TKLXBaseEdit::SetSelText(const String& Value) {
  if (!CanChangeText(Value)) return;
  String S = Value;
  // Taken from the value asked for, before GetClearText can put something into S.
  FIsDeleting = S.empty();
  bool caretStays = false;
  if (S.empty() && FSelLength > 0) {
    // Whatever GetClearText leaves in S replaces the selection, and the caret then stays at the
    // start of the range instead of going behind S.
    GetClearText(S);
    caretStays = true;
  }
  const int len = GetLength();
  // Undo and redo put back exactly the range they recorded.
  const bool replaying = FUndoing || FRedoing;
  // A selection is replaced as it is, so overwriting applies only to a bare caret, and not to
  // pasted or replayed text.
  const bool overwrite = !InsertMode() && !FIsPasting && !replaying && FSelLength == 0;
  // The range the step removes, with the CR/LF adjustments and overwrite.
  int start = std::clamp(FSelStart, 1, len + 1);
  int count = std::clamp(FSelLength, 0, len + 1 - start);
  // Gives 0 outside 1 to len, so the tests below can look at neighbours of the range without
  // checking bounds.
  const auto at = [&](int p) -> Char { return p >= 1 && p <= len ? FText[p - 1] : Char(0); };
  if (replaying) {
  } else if (count > 0 && start + count - 1 < len) {
    if (at(start + count - 1) == u'\r') ++count;
    if (at(start) == u'\n') {
      --start;
      ++count;
    }
  } else if (count == 0) {
    if (at(start) == u'\n') --start;
    // Overwriting takes the unit at the caret, or two at a CR so that its LF goes too. At the end
    // of the text count stays 0 and the character is appended.
    if (overwrite && start <= len) count = at(start) == u'\r' && start < len ? 2 : 1;
  }
  if (!replaying) {
    // A code point written as a surrogate pair goes or stays whole.
    const auto high = [&](int p) { return at(p) >= 0xD800 && at(p) <= 0xDBFF; };
    const auto low = [&](int p) { return at(p) >= 0xDC00 && at(p) <= 0xDFFF; };
    // In overwrite mode the second half of a typed pair completes the first
    // one and overwrites nothing more.
    if (overwrite && S.size() == 1 && S[0] >= 0xDC00 && S[0] <= 0xDFFF && high(start - 1)) count = 0;
    // In a text of "a", a pair and "b", the pair fills positions 2 and 3. Removing only position 3
    // becomes start 2, count 2; removing only position 2 keeps its start and grows to count 2.
    if (count > 0) {
      if (low(start) && high(start - 1)) {
        --start;
        ++count;
      }
      if (high(start + count - 1) && low(start + count)) ++count;
    }
  }
  count = std::min(count, len + 1 - start);
  const String removed = FText.substr(start - 1, count);
  // An insertion that MaxLength refuses is refused whole: the text, the
  // selection, the undo stack and Modified stay as they are.
  if (!replaying && !S.empty() && FMaxLength != 0 && len - count + static_cast<int>(S.size()) > FMaxLength) return;
  // Nothing goes in or out, so no undo record is made and Modified stays as it is.
  if (S.empty() && count == 0) return;

  BeforeTextChange();
  const int oldSelStart = FSelStart;
  // The step records what it really removed, so that undo brings back an
  // overwritten character and the removed half of a CR/LF pair.
  PushUndo(start, removed, S);
  // The order is part of the contract with these two calls: DoDeleteText runs while FText still
  // holds the removed text, and DoInsertText runs after the removal but before S is in place.
  DoDeleteText(start, removed);
  FText.erase(start - 1, count);
  FSelStart = start;
  FSelLength = 0;
  int newPos = start;
  DoInsertText(start, S);
  FText.insert(start - 1, S);
  if (!caretStays) newPos = start + static_cast<int>(S.size());
  SetBoolean(2, true);
  DoTextChange(oldSelStart);
  SetCurrentChar(FText.empty() ? newPos : std::min(newPos, GetLength() + 1));
  // A search that works inside an update keeps its selection. Otherwise any selection that came
  // with the caret move is dropped; the inner update holds back SetInteger's own repaint, and
  // EndUpdate repaints once if no outer update is open.
  if (!(FSearching && IsUpdating())) {
    BeginUpdate();
    SetInteger(2, 0);
    EndUpdate(true);
  }
  // Needed even after SetInteger(2, 0), which leaves FSelStart alone when the length is already 0.
  // The next insertion would otherwise not land at the caret.
  FSelStart = FCurrentChar;
  AfterTextChange();
}

// Index 0 is the maximum length, 1 the selection start, 2 the selection length and 5 the caret
// position; other indexes are ignored. A new maximum length does not shorten the text already
// there.
void TKLXBaseEdit::SetInteger(int Index, int Value) {
  switch (Index) {
    case 0: FMaxLength = Value; break;
    case 1: FSelStart = Value; break;
    case 2:
      if (Value != FSelLength) {
        FSelLength = Value;
        if (Value == 0) FSelStart = FCurrentChar;
        if (!IsUpdating()) RepaintText(-1);
      }
      break;
    case 5: {
      // ApplySelectionRule needs the position the caret came from to tell which end of the
      // selection is moving.
      FPrevCharPos = FCurrentChar;
      // Positions count from 1, and the one behind the last character is allowed. If a pair fills
      // positions 2 and 3, a move from 2 to 3 ends at 4, and a move from 4 to 3 ends at 2.
      int c = std::clamp(Value, 1, GetLength() + 1);
      // The caret never stands inside a surrogate pair: it goes on past the
      // pair when it moves right, and back before it otherwise.
      if (c >= 2 && c <= GetLength() && FText[c - 2] >= 0xD800 && FText[c - 2] <= 0xDBFF && FText[c - 1] >= 0xDC00 &&
          FText[c - 1] <= 0xDFFF)
        c += c > FCurrentChar ? 1 : -1;
      FCurrentChar = c;
      // During an update the caret moves without touching the selection or raising the event, so
      // the caller has to set the selection itself.
      if (!IsUpdating()) {
        ApplySelectionRule();
        DoCursorPosChanged();
      }
      break;
    }
    default: break;
  }
}

// Fits the selection to a caret move from p to c. The selection covers s up to, but not including,
// s + l; the end the caret left from moves, and the other end stays as the anchor.
void TKLXBaseEdit::ApplySelectionRule() {
  if (FInsert || FDragging) return;
  TKLXApplication* app = KLXApplication();
  // A caret move not marked as the user's must not extend a selection, so emShift is taken out of
  // the edit mode. That mode belongs to the application, not to this edit alone.
  if (!FUserSelect && app) {
    TKLXEditModes m = app->GetEditMode();
    m.Exclude(emShift);
    app->SetEditMode(m);
  }
  const int c = FCurrentChar, p = FPrevCharPos, s = FSelStart, l = FSelLength;
  if (!ExtendingSelection()) {
    FSelLength = 0;
    FSelStart = c;
    return;
  }
  // The first step of a selection: from 5 to 3 gives start 3, length 2, and from 3 to 5 keeps the
  // start and gives length 2.
  if (l == 0) {
    FSelLength = std::abs(p - c);
    if (c < p) FSelStart = c;
    return;
  }
  // The caret moved inward. With s = 3 and l = 3, going from 3 to 4 leaves start 4, length 2;
  // going from 6 to 5 leaves start 3, length 2.
  if (c > s && c < s + l) {
    if (p < c) {
      FSelStart = c;
      FSelLength = s + l - c;
    } else {
      FSelLength = c - s;
    }
  } else if (c > s) {
    // Coming from the left end, the caret has crossed the anchor on the right: with s = 3 and l =
    // 3, a move from 3 to 8 gives start 6, length 2. Coming from the right end, a move from 6 to 8
    // gives start 3, length 5.
    if (s >= p) FSelStart = s + l;
    FSelLength = c - FSelStart;
  } else {
    // With s = 3 and l = 3, a move to 2 from the left end gives length 4, anchored at 6. The same
    // move from the right end at 6 gives length 1, anchored at 3.
    FSelLength = p == s ? s + l - c : s - c;
    FSelStart = c;
  }
}

// The indexes must agree with those in SetBoolean, which asks here first. An unknown index stops a
// debug build and reads as false where asserts are off.
bool TKLXBaseEdit::GetBoolean(int Index) const {
  switch (Index) {
    case 0: return FHideSelection;
    case 1: return FReadOnly;
    case 2: return FModified;
    case 4: return FAutoSelect;
    case 5: return FOEMConvert;
    case 6: return FGetFocusOnMouseAbove;
    default: assert(!"TKLXBaseEdit: no Boolean property of this index"); return false;
  }
}

void TKLXBaseEdit::SetBoolean(int Index, bool Value) {
  // OnModified and the face controller therefore hear of real changes only: a run of edits raises
  // OnModified once, until Modified is set back to false.
  if (GetBoolean(Index) == Value) return;
  switch (Index) {
    case 0: FHideSelection = Value; break;
    case 1:
      FReadOnly = Value;
      if (IsThemed()) Invalidate();
      break;
    case 2:
      FModified = Value;
      if (OnModified) OnModified(this);
      break;
    case 4: FAutoSelect = Value; break;
    case 5: FOEMConvert = Value; break;
    case 6: FGetFocusOnMouseAbove = Value; break;
    default: break;
  }
  if (TKLXFaceController* fc = GetFaceController()) fc->StateChanged(this);
}

void TKLXBaseEdit::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  FHiddenLeft = 0;
  AlignmentChanged();
  RepaintText(-1);
  UpdateCaret();
}

void TKLXBaseEdit::SetFont3D(TKLX3DCaption* Value) {
  // Copies the settings into the edit's own caption object, then sends the message of a font
  // change so that the edit reacts as it would to a new font.
  FFont3D->Assign(Value);
  Perform(CM_FONTCHANGED, 0, 0);
}

void TKLXBaseEdit::SetCaret(TKLXCaret* Value) { FCaret->Assign(Value); }

int TKLXBaseEdit::UndoCount() const { return FUndoBuffer->GetCount(); }
int TKLXBaseEdit::RedoCount() const { return FRedoBuffer->GetCount(); }

// The base class is told not to repaint; the text is repainted here instead, and only when the
// outermost update has ended.
void TKLXBaseEdit::EndUpdate(bool Repaint) {
  TKLXCustomBevelPanel::EndUpdate(false);
  if (Repaint && !IsUpdating()) RepaintText(-1);
}

// During an update the height comes from the font alone, without the canvas or S. The shadow
// styles add their depth: a height of 13 with depth 2 gives 15.
int TKLXBaseEdit::GetTextHeight(const String& S) {
  int h = IsUpdating() ? KLXFontTextHeight(GetFont()) : KLXTextHeight(GetCanvas(), S);
  const TKLXThreeDStyle st = FFont3D->GetStyle();
  if (st == tdSunkenShadow || st == tdRaisedShadow || st == tdShadow) h += FFont3D->GetShadowDepth();
  return h;
}

int TKLXBaseEdit::GetTextWidth(const String& S) {
  if (S.empty()) return 0;
  TRect r{0, 0, 0, 0};
  // The rectangle starts empty and is sized for the 3D caption style as well as the font.
  // DT_NOPREFIX makes an ampersand count as an ordinary character.
  KLXCalcCaptionRectCanvas(GetCanvas(), S, FFont3D.get(), r, GetFont(), false, false, 0,
                           DT_SINGLELINE | DT_NOPREFIX);
  return r.Width();
}

void TKLXBaseEdit::DoCursorPosChanged() {
  UpdateCaret();
  if (OnCursorPosChanged) OnCursorPosChanged(this);
}

// Inside an update nothing is repainted or reported. While form data loads, the text is repainted
// but no event is raised and no validation runs. Otherwise OnTextChangedAt comes before OnChange.
void TKLXBaseEdit::DoTextChange(int At) {
  if (IsUpdating()) return;
  RepaintText(At);
  if (LoadingOrReading()) return;
  if (OnTextChangedAt) OnTextChangedAt(this, At);
  DoChange();
}

// ---------------------------------------------------------------- validation

void TKLXBaseEdit::DoChange() {
  if (OnChange) OnChange(this);
  // Validation follows OnChange, so it sees any correction the handler made to the text.
  if (FValidator) FValidator->Validate(static_cast<IKLXValidatedControl*>(this));
}

String TKLXBaseEdit::GetValidationText() {
  String s;
  GetValidationText(s);
  return s;
}

// A level of 0 or less clears the error indication and raises no event.
void TKLXBaseEdit::RespondToError(int ErrorLevel) {
  FErrorIndication = ErrorLevel > 0;
  if (ErrorLevel > 0 && OnValidationError) OnValidationError(this, ErrorLevel);
}

// The validator is not owned. FreeNotification makes it report its destruction, and Notification
// then clears the pointer.
void TKLXBaseEdit::SetValidator(TKLXValidationEntity* V) {
  if (V == FValidator) return;
  FValidator = V;
  if (V) V->FreeNotification(this);
}

void TKLXBaseEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXCustomBevelPanel::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FValidator) SetValidator(nullptr);
  if (AComponent == FEditLabel) FEditLabel = nullptr;
  // FCaret is tested because it is null before the constructor makes it and after the destructor
  // resets it.
  if (FCaret && AComponent == FCaret->GetImageList()) FCaret->SetImageList(nullptr);
}

// ---------------------------------------------------------------- bound label

void TKLXBaseEdit::SetupEditLabel() {
  if (FEditLabel) return;
  FHasBoundLabel = true;
  FEditLabel = new TKLXEditBoundLabel(this);
  FEditLabel->SetName(u"SubLabel");
  FEditLabel->FreeNotification(this);
  FEditLabel->SetFocusControl(this);
  if (GetParent()) FEditLabel->SetParent(GetParent());
}

void TKLXBaseEdit::PositionEditLabel(TLabelPosition Position) {
  FLabelPosition = Position;
  // The position is already stored, so a label that cannot be placed during loading is placed by
  // Loaded.
  if (!FEditLabel || LoadingOrReading()) return;
  const int lw = FEditLabel->GetWidth(), lh = FEditLabel->GetHeight();
  int x = GetLeft(), y = GetTop(), w = lw, h = lh;
  // For an edit at top 50 with height 21, a label 13 high and a spacing of 3, lpAbove gives y = 50
  // - 13 - 3 = 34 and lpBelow gives y = 50 + 21 + 3 = 74.
  switch (Position) {
    case lpAbove: y = GetTop() - lh - FLabelSpacing; break;
    case lpBelow: y = GetTop() + GetHeight() + FLabelSpacing; break;
    case lpLeft: x = GetLeft() - lw - FLabelSpacing; break;
    case lpRight: x = GetLeft() + GetWidth() + FLabelSpacing; break;
  }
  // Synchronizing stretches the label along the side it touches: to the edit's width above or
  // below, to its height at the left or right.
  if (FLabelSync) {
    if (Position == lpAbove || Position == lpBelow)
      w = GetWidth();
    else
      h = GetHeight();
  }
  FEditLabel->SetBounds(x, y, w, h);
}

void TKLXBaseEdit::SetLabelSpacing(int Value) {
  FLabelSpacing = Value;
  PositionEditLabel(FLabelPosition);
}

void TKLXBaseEdit::SetLabelSync(bool Value) {
  FLabelSync = Value;
  PositionEditLabel(FLabelPosition);
}

void TKLXBaseEdit::SetParent(TWinControl* AParent) {
  TKLXCustomBevelPanel::SetParent(AParent);
  if (FEditLabel) {
    FEditLabel->SetParent(AParent);
    FEditLabel->SetVisible(true);
  }
}

void TKLXBaseEdit::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TKLXCustomBevelPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
  PositionEditLabel(FLabelPosition);
}

void TKLXBaseEdit::SetName(const String& NewName) {
  // Read before the base class replaces it. At design time the label's caption follows the name
  // only while it is empty or still equals the old name, ignoring case; a caption typed by hand
  // stays.
  const String old = GetName();
  TKLXCustomBevelPanel::SetName(NewName);
  if (FEditLabel && ComponentState().Contains(csDesigning)) {
    const String caption = FEditLabel->GetCaption();
    if (caption.empty() || AnsiCompareText(caption, old) == 0) FEditLabel->SetCaption(NewName);
  }
}

void TKLXBaseEdit::Loaded() {
  // Has to come first: it ends the csLoading state, during which PositionEditLabel would return
  // without placing the label.
  TKLXCustomBevelPanel::Loaded();
  PositionEditLabel(FLabelPosition);
  UpdateEditRect();
  Invalidate();
}

void TKLXBaseEdit::DoThemeChanged() {
  TKLXCustomBevelPanel::DoThemeChanged();
  if (HandleAllocated() && !LoadingOrReading()) RecreateWnd();
}

void TKLXBaseEdit::DestroyWindowHandle() {
  // Stopped before the window goes, so that no selection tick reaches an edit without a handle.
  StopSelectionTimer();
  TKLXCustomBevelPanel::DestroyWindowHandle();
}
