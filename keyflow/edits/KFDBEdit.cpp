// TkfCustomMaskEdit: picture and regular-expression masks over the platform
// masked edit. TkfDBCustomEdit: the field link, showing and writing the
// field. The keys and the clipboard of the data-aware edit are in
// KFDBEditKeys.cpp.
#include "keyflow/edits/KFDBEdit.h"

#include <any>
#include <cmath>

#include "keyflow/common/KFDateScan.h"
#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFRegex.h"
#include "keyflow/common/KfPict.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DBFields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Dialogs.h"

using namespace orv::detail;

template <>
PTypeInfo TypeInfoOf<TkfEditDataType>() {
  // The names must stand in the order of the enum's values, kfDefault first. The static object
  // outlives the call, so the returned pointer stays good.
  static const TTypeInfo info =
      MakeEnumType("TkfEditDataType", {u"kfDefault", u"kfEdtDate", u"kfEdtTime", u"kfEdtDateTime"});
  return &info;
}
template <>
PTypeInfo TypeInfoOf<TkfEditAlignment>() {
  static const TTypeInfo info = MakeEnumType("TkfEditAlignment", {u"eaLeftAlignEditing", u"eaRightAlignEditing"});
  return &info;
}

// ---- TkfDBPicture -----------------------------------------------------------------------------

ORV_CLASS_IMPL_PUBLISHED(TkfDBPicture, TPersistent) {
  // The last argument of the Bool entries here equals the initial value of the member behind them.
  // Change the two together.
  p.Bool("PictureMaskFromDataSet", &TkfDBPicture::GetPictureMaskFromDataSet,
         &TkfDBPicture::SetPictureMaskFromDataSet, true);
  p.Str("PictureMask", &TkfDBPicture::GetPictureMask, &TkfDBPicture::SetPictureMask);
  p.Bool("AutoFill", &TkfDBPicture::GetAutoFill, &TkfDBPicture::SetAutoFill, true);
  p.Bool("AllowInvalidExit", &TkfDBPicture::GetAllowInvalidExit, &TkfDBPicture::SetAllowInvalidExit, false);
}

TkfDBPicture::TkfDBPicture(TkfCustomMaskEdit* related) : RelatedComponent(related) {}

// Worked out anew on every call, so a change of data source, field or flag takes effect at once.
// TkfCustomMaskEdit itself answers with a null data set, so without a bound descendant the
// settings stored in this object are used.
bool TkfDBPicture::IsDatasetMask() const {
  if (!FPictureMaskFromDataSet || !RelatedComponent) return false;
  TDataSet* ds = RelatedComponent->PictureDataSet();
  return ds && !RelatedComponent->PictureDataField().empty() && kfGetPictureMasks(ds) != nullptr;
}

// With a data set mask the stored FPictureMask is bypassed and the field's entry is looked up on
// each call. The auto-fill and use values are fetched only because the lookup returns them
// together.
String TkfDBPicture::GetPictureMask() const {
  if (!IsDatasetMask()) return FPictureMask;
  String mask;
  bool autoFill = true;
  bool use = true;
  kfGetFieldPictureMask(RelatedComponent->PictureDataSet(), RelatedComponent->PictureDataField(), true, mask,
                        autoFill, use);
  return mask;
}

bool TkfDBPicture::GetAutoFill() const {
  if (!IsDatasetMask()) return FAutoFill;
  String mask;
  bool autoFill = true;
  bool use = true;
  kfGetFieldPictureMask(RelatedComponent->PictureDataSet(), RelatedComponent->PictureDataField(), true, mask,
                        autoFill, use);
  // The data set's auto-fill counts only where it also has a mask for the field. A field without
  // one falls back to the edit's own setting.
  return mask.empty() ? FAutoFill : autoFill;
}

// A mask from the data set does not let invalid text leave the edit, whatever FAllowInvalidExit
// holds. The setter ignores values in that state for the same reason.
bool TkfDBPicture::GetAllowInvalidExit() const { return IsDatasetMask() ? false : FAllowInvalidExit; }

void TkfDBPicture::SetPictureMask(const String& value) {
  const bool fromDataSet = IsDatasetMask();
  if (fromDataSet) {
    TDataSet* ds = RelatedComponent->PictureDataSet();
    // A picture the table itself defines wins: the user is told, and neither the stored mask nor
    // the data set's entry changes.
    if (!kfGetDBPicture(ds, RelatedComponent->PictureDataField()).empty()) {
      MessageDlg(u"Picture mask already defined in Paradox table. ", mtWarning, TMsgDlgButtons{mbOK}, 0);
      return;
    }
  }
  // The edit's own copy is kept in both cases, so it is there to fall back on when IsDatasetMask
  // later turns false.
  FPictureMask = value;
  if (fromDataSet)
    kfSetFieldPictureMask(RelatedComponent->PictureDataSet(), RelatedComponent->PictureDataField(), value,
                          GetAutoFill(), true, true, false, false);
}

void TkfDBPicture::SetAutoFill(bool value) {
  FAutoFill = value;
  if (IsDatasetMask())
    kfSetFieldPictureMask(RelatedComponent->PictureDataSet(), RelatedComponent->PictureDataField(), String(), value,
                          true, false, true, false);
}

void TkfDBPicture::SetAllowInvalidExit(bool value) {
  if (!IsDatasetMask()) FAllowInvalidExit = value;
}

void TkfDBPicture::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TkfDBPicture*>(source)) {
    // Copying goes through the getters and setters, so the values in effect at the source are
    // taken. If this object uses a data set mask, the assignment also writes to that data set's
    // entry, and may show the warning of SetPictureMask.
    SetPictureMask(other->GetPictureMask());
    SetAutoFill(other->GetAutoFill());
    return;
  }
  TPersistent::Assign(source);
}

// ---- TkfRegexMask ------------------------------------------------------------------------------

ORV_CLASS_IMPL_PUBLISHED(TkfRegexMask, TPersistent) {
  p.Str("Mask", [](const TkfRegexMask* m) { return m->Mask; }, [](TkfRegexMask* m, const String& v) { m->Mask = v; });
  p.Bool("CaseSensitive", [](const TkfRegexMask* m) { return m->CaseSensitive; },
         [](TkfRegexMask* m, bool v) { m->CaseSensitive = v; }, false);
  p.Bool("AllowInvalidExit", [](const TkfRegexMask* m) { return m->AllowInvalidExit; },
         [](TkfRegexMask* m, bool v) { m->AllowInvalidExit = v; }, false);
  p.Str("ErrorMessage", [](const TkfRegexMask* m) { return m->ErrorMessage; },
        [](TkfRegexMask* m, const String& v) { m->ErrorMessage = v; });
}

void TkfRegexMask::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TkfRegexMask*>(source)) {
    Mask = other->Mask;
    CaseSensitive = other->CaseSensitive;
    ErrorMessage = other->ErrorMessage;
    return;
  }
  TPersistent::Assign(source);
}

// ---- TkfCustomMaskEdit -------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TkfCustomMaskEdit, TCustomMaskEdit) {
  p.Object("Picture", &TkfCustomMaskEdit::GetPicture, &TkfCustomMaskEdit::SetPicture);
  p.Object("RegexMask", &TkfCustomMaskEdit::GetRegexMask, &TkfCustomMaskEdit::SetRegexMask);
  p.Bool("WordWrap", &TkfCustomMaskEdit::GetWordWrap, &TkfCustomMaskEdit::SetWordWrap, false);
  p.Bool("WantReturns", &TkfCustomMaskEdit::GetWantReturns, &TkfCustomMaskEdit::SetWantReturns, false);
  p.Bool("ShowVertScrollBar", &TkfCustomMaskEdit::GetShowVertScrollBar, &TkfCustomMaskEdit::SetShowVertScrollBar,
         false);
  p.Bool("UsePictureMask", &TkfCustomMaskEdit::GetUsePictureMask, &TkfCustomMaskEdit::SetUsePictureMask, true);
  p.Bool("MaskStoreLiteralTemplate", &TkfCustomMaskEdit::GetMaskStoreLiteralTemplate,
         &TkfCustomMaskEdit::SetMaskStoreLiteralTemplate, false);
  p.Object("Frame", &TkfCustomMaskEdit::GetFrame, &TkfCustomMaskEdit::SetFrame);
  p.Object("Controller", &TkfCustomMaskEdit::GetController, &TkfCustomMaskEdit::SetController);
  p.Event("OnCheckValue", &TkfCustomMaskEdit::OnCheckValue);
}

TkfCustomMaskEdit::TkfCustomMaskEdit(TComponent* AOwner)
    : TCustomMaskEdit(AOwner),
      FkfPicture(std::make_unique<TkfDBPicture>(this)),
      FRegexMask(std::make_unique<TkfRegexMask>(this)),
      FFrame(std::make_unique<TkfEditFrame>(this)) {}

TkfCustomMaskEdit::~TkfCustomMaskEdit() {
  // Detaches from the controller while this edit is still whole, so the controller is not left
  // with a destroyed edit.
  if (FController) kfSetController(FController, nullptr, this);
}

void TkfCustomMaskEdit::SetWordWrap(bool value) {
  // Always rebuilt, even for the same value: the window style follows.
  FWordWrap = value;
  Relayout();
  // Without a window there is nothing to rebuild: the flag is read when the window is created
  // later.
  if (HandleAllocated()) RecreateWnd();
}

void TkfCustomMaskEdit::SetShowVertScrollBar(bool value) {
  if (FShowVertScrollBar == value) return;
  FShowVertScrollBar = value;
  if (HandleAllocated()) RecreateWnd();
}

void TkfCustomMaskEdit::SetController(TkfController* value) {
  if (value == FController) return;
  kfSetController(FController, value, this);
  // Read again after the call above, which sets FController. The frame settings are copied once,
  // at this moment; with a null controller this method leaves the frame as it is.
  if (FController) {
    FFrame->AssignAll(*FController->GetFrame(), false);
    if (HandleAllocated()) RecreateWnd();
  }
}

void TkfCustomMaskEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomMaskEdit::Notification(AComponent, Operation);
  // The controller may be freed before the edit. Without this the destructor and SetController
  // would work with a dead pointer.
  if (Operation == opRemove && AComponent == FController) FController = nullptr;
}

bool TkfCustomMaskEdit::HavePictureMask() { return FUsePictureMask && !FkfPicture->GetPictureMask().empty(); }

// Checks a copy with filling turned off, so the caller's text stays as it is. Only prComplete
// passes: a good but unfinished beginning fails just as an error does. UsePictureMask plays no
// part here; DoExit and UpdateData ask HavePictureMask first.
bool TkfCustomMaskEdit::IsValidPictureValue(const String& s) {
  if (s.empty()) return true;
  const String mask = FkfPicture->GetPictureMask();
  if (mask.empty()) return true;
  TkfPictureValidator validator(mask, FkfPicture->GetAutoFill());
  String text = s;
  return validator.Picture(text, false) == prComplete;
}

bool TkfCustomMaskEdit::IsValidPictureMask(const String& s) {
  TkfPictureValidator validator(s, false);
  return !validator.isSyntaxError();
}

bool TkfCustomMaskEdit::IsValidRegexMask(const String& s) { return kfRegexSyntaxValid(s); }

bool TkfCustomMaskEdit::IsValidRegexValue(const String& s) {
  // The matcher takes an ignore-case flag, hence the negation. DoExit, UpdateData and the
  // validation display test for an empty mask before they call this.
  return kfRegexMatch(FRegexMask->Mask, !FRegexMask->CaseSensitive, s);
}

void TkfCustomMaskEdit::ApplyMask() {
  const bool autoFill = FkfPicture->GetAutoFill();
  TkfPictureValidator validator(FkfPicture->GetPictureMask(), autoFill);
  String text = GetEditText();
  validator.Picture(text, autoFill);
  // The text is set only when the picture changed it, which spares an edit that is already
  // complete a needless update.
  if (text != GetEditText()) SetEditText(text);
}

// Tells an untouched platform mask from real input. With blank '_', "(___) ___" leaves "______" in
// the editable positions, which is trimmed to nothing: true. "(12_) ___" leaves "12": false.
// UpdateData uses the answer to skip the mask check and to clear the field. When literals are to
// be stored, or a picture mask rules, the answer is false.
bool TkfCustomMaskEdit::JustHaveLiteralTemplate() {
  if (FMaskStoreLiteralTemplate || HavePictureMask() || !IsMasked()) return false;
  const String edit = GetEditText();
  // What the editable positions hold, literals left out.
  String rest;
  for (int i = 0; i < static_cast<int>(edit.size()); ++i)
    if (IsEditablePosition(i)) rest += edit[static_cast<std::size_t>(i)];
  const Char blank = GetMaskBlank();
  // Blanks are cut from the side on which the mask pads: the front with leading blanks, the end
  // otherwise.
  if (GetMaskLeadingBlanks()) {
    const auto first = rest.find_first_not_of(blank);
    rest.erase(0, first == String::npos ? rest.size() : first);
  } else {
    const auto last = rest.find_last_not_of(blank);
    rest.resize(last == String::npos ? 0 : last + 1);
  }
  // Blanks that remain count as spaces, so positions holding nothing but blanks and typed spaces
  // are also taken as empty.
  for (Char& c : rest)
    if (c == blank) c = u' ';
  const auto last = rest.find_last_not_of(u' ');
  rest.resize(last == String::npos ? 0 : last + 1);
  return rest.empty();
}

void TkfCustomMaskEdit::SetEditRect() {
  if (!HandleAllocated()) return;
  // The platform edit draws its sunken border inside its client area: the
  // rectangle is laid out within the border, as the text area of a window
  // whose border lies outside.
  const int border = DrawsBorder() ? 2 : 0;
  const int width = GetClientWidth() - 2 * border;
  const int height = GetClientHeight() - 2 * border;
  int left = 0;
  int top = 0;
  TWinControl* parent = GetParent();
  // The first matching case wins. A borderless edit in the inspector or a grid gets its fixed
  // inset even when its frame is enabled, because the frame is asked only after those two.
  if (GetBorderStyle() == bsNone && kfIsInInspector(this)) {
    left = top = 1;
  } else if (GetBorderStyle() == bsNone && kfIsInGrid(this)) {
    left = 2;
    top = 2;
    // Row lines in the grid reduce the top inset from 2 to 1.
    if (kfObjectInheritsFrom(parent, u"TkfDBGrid") && kfGridHasAnyRowLines(parent)) top = 1;
  } else if (FFrame->GetEnabled()) {
    TRect r{0, 0, 0, 0};
    FFrame->GetEditRectForFrame(r);
    left = r.left;
    top = r.top;
  } else if (GetBorderStyle() == bsNone) {
    left = top = 1;
  }
  // Example: a client area of 100 by 20 with a drawn border gives border 2, width 96 and height
  // 16, so with no inset the rectangle is 2, 2, 97, 19. Borderless with an inset of 1 it is 1, 1,
  // 99, 21. EM_SETRECTNP sets it without repainting.
  const RECT rect{border + left, border + top, border + width - 1, border + height + 1};
  Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&rect));
}

void TkfCustomMaskEdit::CreateWnd() {
  TCustomMaskEdit::CreateWnd();
  // The height is adjusted before SetEditRect, which measures the client area. Inside a grid the
  // edit does not size itself.
  if (GetBorderStyle() == bsNone && GetAutoSize() && !kfIsInGrid(this)) FFrame->AdjustHeight();
  SetEditRect();
}

void TkfCustomMaskEdit::CMFontChanged(TMessage& M) {
  TCustomMaskEdit::CMFontChanged(M);
  // While the form loads, the rectangle is left alone; CreateWnd and WMSize lay it out as well.
  if (!ComponentState().Contains(csLoading)) SetEditRect();
}

void TkfCustomMaskEdit::WMSize(TMessage& M) {
  TCustomMaskEdit::WMSize(M);
  SetEditRect();
}

void TkfCustomMaskEdit::DoCheckValue(bool valid) {
  if (OnCheckValue) OnCheckValue(this, valid);
}

void TkfCustomMaskEdit::DoValidationError(const String& msg) {
  if (TkfIntl* intl = kfGlobalIntl()) intl->ValidationErrorUsingMask(this, ErrorField(), msg);
}

// OrigForeColor and OrigBackColor also serve as the flags that an error colour is showing, clNone
// meaning it is not. With black text and a red error colour, the first failure saves black and
// sets red, a second changes nothing, so red is not saved as the original, and the next pass
// restores black and clears the flag. The two colours work independently; a feedback colour of
// clNone leaves its side untouched.
void TkfCustomMaskEdit::ApplyValidationColors(bool valid) {
  if (kfIsDesigning(this)) return;
  TkfIntl* intl = kfGlobalIntl();
  if (!intl) return;
  const TkfValidationFeedback* feedback = intl->GetValidationFeedback();
  if (feedback->ErrorForeColor != clNone) {
    if (valid) {
      if (OrigForeColor != clNone) {
        GetFont()->SetColor(OrigForeColor);
        OrigForeColor = clNone;
      }
    } else if (OrigForeColor == clNone) {
      OrigForeColor = GetFont()->GetColor();
      GetFont()->SetColor(feedback->ErrorForeColor);
    }
  }
  if (feedback->ErrorBackColor != clNone) {
    if (valid) {
      if (OrigBackColor != clNone) {
        SetColor(OrigBackColor);
        OrigBackColor = clNone;
      }
    } else if (OrigBackColor == clNone) {
      OrigBackColor = GetColor();
      SetColor(feedback->ErrorBackColor);
    }
  }
}

void kfResetValidationColors(TControl* Edit, TColor& OrigFore, TColor& OrigBack, TColor ForeColor, TColor BackColor) {
  if (ForeColor == clNone) {
    if (OrigFore != clNone) Edit->GetFont()->SetColor(OrigFore);
    if (OrigBack != clNone) Edit->SetColor(OrigBack);
  } else {
    Edit->GetFont()->SetColor(ForeColor);
    Edit->SetColor(BackColor);
  }
  // Forgotten in both branches, so a later passing check does not bring back colours from before
  // this call.
  OrigFore = clNone;
  OrigBack = clNone;
}

void TkfCustomMaskEdit::ResetValidationColors(TColor foreColor, TColor backColor) {
  kfResetValidationColors(this, OrigForeColor, OrigBackColor, foreColor, backColor);
}

void TkfCustomMaskEdit::DoRefreshValidationDisplay(bool valid) {
  DoCheckValue(valid);
  ApplyValidationColors(valid);
}

// Empty text counts as valid. The regular expression is tried only after the picture has passed. A
// caller that means "the text will become empty" must use the bool overload, because an empty
// input here tests the text still in the edit.
void TkfCustomMaskEdit::DoRefreshValidationDisplay(const String& input) {
  const String text = input.empty() ? GetEditText() : input;
  bool valid = true;
  if (!text.empty()) {
    valid = IsValidPictureValue(text);
    if (valid && !FRegexMask->Mask.empty()) valid = IsValidRegexValue(text);
  }
  DoCheckValue(valid);
  ApplyValidationColors(valid);
}

// Only computes the coming text; the control is not touched. With "abcd", caret 1 and two
// characters selected, 'x' gives "axd" and Backspace gives "ad". With caret 2 and no selection,
// Backspace gives "acd"; at position 0 the text stays the same.
String TkfCustomMaskEdit::NewTextOfKey(Char key) {
  const String text = GetEditText();
  const int start = GetSelStart();
  const int length = GetSelLength();
  if (key == u'\b') {
    if (length > 0) return text.substr(0, static_cast<std::size_t>(start)) + text.substr(static_cast<std::size_t>(start + length));
    if (start == 0) return text;
    return text.substr(0, static_cast<std::size_t>(start - 1)) + text.substr(static_cast<std::size_t>(start));
  }
  return text.substr(0, static_cast<std::size_t>(start)) + key + text.substr(static_cast<std::size_t>(start + length));
}

void TkfCustomMaskEdit::KeyPress(Char& Key) {
  TCustomMaskEdit::KeyPress(Key);
  // The platform mask types its own keys.
  if (Key == 0 || IsMasked()) return;
  ModifiedInKeyPress = false;
  bool beeped = false;
  bool valid = true;
  const bool regex = !FRegexMask->Mask.empty();
  const int maxLength = GetMaxLength();
  // A text over the limit is refused only if it is also longer than the present one. With a limit
  // of 5 and 8 characters already there, Backspace gives 7 and still passes, so an overlong text
  // can be shortened.
  auto beyondLimit = [&](const String& newText) {
    return maxLength > 0 && static_cast<int>(newText.size()) > maxLength && newText.size() > GetEditText().size();
  };
  if (regex) {
    const String newText = NewTextOfKey(Key);
    if (beyondLimit(newText)) return;
    // A mismatch does not block the key. An expression for five digits fails at "12" yet must let
    // typing go on, so the result only drives the display and skips the picture test.
    valid = kfRegexMatch(FRegexMask->Mask, !FRegexMask->CaseSensitive, newText);
    EnsureEditing();
  }
  if (valid && HavePictureMask()) {
    // The control deletes the character itself after this method. The display is refreshed for the
    // text that will then be there, and an empty one goes to the bool overload, since an empty
    // string would test the old text.
    if (Key == u'\b') {
      EnsureEditing();
      if (!GetReadOnly()) {
        const String newText = NewTextOfKey(Key);
        if (newText.empty()) DoRefreshValidationDisplay(true);
        else DoRefreshValidationDisplay(newText);
      }
      return;
    }
    // Other control characters are not matched against the picture. Enter is swallowed unless
    // WantReturns is set.
    if (Key < u' ') {
      if (!FWantReturns && Key == u'\r') Key = 0;
      return;
    }
    String newText = NewTextOfKey(Key);
    if (beyondLimit(newText)) return;
    const bool autoFill = FkfPicture->GetAutoFill();
    TkfPictureValidator validator(FkfPicture->GetPictureMask(), autoFill);
    // The picture may extend newText in place, for example with literals that follow the typed
    // character, so its length can grow by more than one.
    TkfPicResult r = validator.Picture(newText, autoFill);
    const int caret = GetSelStart();
    const int oldLength = static_cast<int>(GetEditText().size());
    const int selected = GetSelLength();
    if (autoFill && !Patch[0] && r == prError) {
      // The typed character may follow a literal the text still lacks.
      String spaced = NewTextOfKey(u' ');
      // The validator may rewrite the space in place, for example into the missing literal, so the
      // key is appended to what came back and the result is tested again. Patch[0] turns this
      // retry off.
      if (validator.Picture(spaced, autoFill) != prError) {
        newText = spaced + Key;
        r = validator.Picture(newText, autoFill);
      }
    }
    const bool wholeSelected = selected > 0 && selected == oldLength;
    // Used to place the caret behind what was filled in: with "12", caret 2 and a result of
    // "123-", grown is 2 and the caret goes to 4. When part of the text was selected, growth may
    // be negative: "1234" with "23" replaced by '9' gives "194", grown -1, and the caret goes one
    // past its start. A fully selected text puts it at the end.
    const int grown = static_cast<int>(newText.size()) - oldLength;
    switch (r) {
      case prComplete:
        EnsureEditing();
        if (!GetReadOnly())
          ReplaceEditText(newText, wholeSelected ? static_cast<int>(newText.size()) : grown > 0 ? caret + grown : caret + 1);
        // The new text is in the edit already; a key left standing would be inserted a second
        // time.
        Key = 0;
        ModifiedInKeyPress = true;
        break;
      case prIncomplete:
        EnsureEditing();
        if (!GetReadOnly())
          ReplaceEditText(newText, wholeSelected  ? static_cast<int>(newText.size())
                                   : selected == 0 ? caret + grown
                                                   : caret + 1);
        Key = 0;
        // The unfinished text is accepted but shown as not valid until the picture is complete.
        valid = false;
        ModifiedInKeyPress = true;
        break;
      case prError:
        // At the end of the text a wrong character is dropped with a beep, and since nothing
        // changed the display is not refreshed. Before the end the key goes through and the text
        // is shown as not valid.
        if (caret + selected < oldLength) {
          // Typing in the middle is left to the control.
          valid = false;
        } else {
          Key = 0;
          MessageBeep(0);
          beeped = true;
        }
        break;
      default: break;
    }
  }
  if (!beeped) {
    // The known result is passed instead of testing the edit again: a key left to the control has
    // not changed the text yet.
    if ((HavePictureMask() || regex) && !GetReadOnly()) DoRefreshValidationDisplay(valid);
    if (!FWantReturns && Key == u'\r') Key = 0;
  }
}

void TkfCustomMaskEdit::KeyUp(WORD& Key, TShiftState Shift) {
  TCustomMaskEdit::KeyUp(Key, Shift);
  // Delete does not arrive as a typed character in KeyPress, so the text is checked here, after
  // the key has done its work.
  if (Key == VK_DELETE) DoRefreshValidationDisplay(String());
}

void TkfCustomMaskEdit::DoExit() {
  TCustomMaskEdit::DoExit();
  // Cleared at the start of every exit and set again on failure. TkfDBCustomEdit::CMExit reads it
  // to decide whether the edit still counts as focused.
  DoExitPictureError = false;
  // Text the user has not changed may leave unchecked, even when it does not fit the masks.
  if (!GetModified()) return;
  const String text = GetEditText();
  if (!FRegexMask->Mask.empty() && !IsValidRegexValue(text) && !FRegexMask->AllowInvalidExit) {
    SelectAll();
    if (CanFocus()) SetFocus();
    // Must follow SetFocus: entering an edit without a data source clears the flag in DoEnter, and
    // without the flag the next exit would skip the check and let the same text go.
    SetModified(true);
    DoExitPictureError = true;
    DoValidationError(FRegexMask->ErrorMessage);
    MessageBeep(0);
    return;
  }
  // A failed picture beeps and keeps the focus without a message, unlike the regular expression
  // above. A mask from the data set always holds the user here.
  if (HavePictureMask() && !IsValidPictureValue(text) && !FkfPicture->GetAllowInvalidExit()) {
    SelectAll();
    if (CanFocus()) SetFocus();
    SetModified(true);
    MessageBeep(0);
    DoExitPictureError = true;
  }
}

// ---- TkfDBCustomEdit ---------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TkfDBCustomEdit, TkfCustomMaskEdit) {
  p.Object("DataSource", &TkfDBCustomEdit::GetDataSource, &TkfDBCustomEdit::SetDataSource);
  p.Str("DataField", &TkfDBCustomEdit::GetDataField, &TkfDBCustomEdit::SetDataField);
  p.Bool("ReadOnly", &TkfDBCustomEdit::GetReadOnly, &TkfDBCustomEdit::SetReadOnly, false);
  p.Bool("AutoFillDate", &TkfDBCustomEdit::GetAutoFillDate, &TkfDBCustomEdit::SetAutoFillDate, true);
  p.Enum("UnboundDataType", &TkfDBCustomEdit::GetUnboundDataType, &TkfDBCustomEdit::SetUnboundDataType, kfDefault);
  p.Enum("UnboundAlignment", &TkfDBCustomEdit::GetUnboundAlignment, &TkfDBCustomEdit::SetUnboundAlignment,
         taLeftJustify);
  p.Enum("EditAlignment", &TkfDBCustomEdit::GetEditAlignment, &TkfDBCustomEdit::SetEditAlignment,
         eaLeftAlignEditing);
  p.Bool("DisableThemes", &TkfDBCustomEdit::GetDisableThemes, &TkfDBCustomEdit::SetDisableThemes, false);
  // Published again because GetPicture is not virtual: this entry reaches the version that first
  // takes over the data set's settings.
  p.Object("Picture", &TkfDBCustomEdit::GetPicture, &TkfDBCustomEdit::SetPicture);
  p.Event("OnMouseEnter", &TkfDBCustomEdit::OnMouseEnter);
  p.Event("OnMouseLeave", &TkfDBCustomEdit::OnMouseLeave);
}
ORV_COMPONENT_IMPL_PUBLISHED(TkfDBEdit, TkfDBCustomEdit) {
  p.Set("BevelEdges", &TkfDBEdit::GetBevelEdges, &TkfDBEdit::SetBevelEdges,
        TBevelEdges{beLeft, beTop, beRight, beBottom});
  p.Enum("BevelKind", &TkfDBEdit::GetBevelKind, &TkfDBEdit::SetBevelKind, bkNone);
  p.Enum("BevelInner", &TkfDBEdit::GetBevelInner, &TkfDBEdit::SetBevelInner, bvRaised);
  p.Enum("BevelOuter", &TkfDBEdit::GetBevelOuter, &TkfDBEdit::SetBevelOuter, bvLowered);
}
// Form data creates it by its class name.
ORV_UNIT(TkfDBEditClass, UnitLevel::KeyflowEdits, 5, [] { RegisterClass(TkfDBEdit::StaticClass()); },
         [] { UnRegisterClass(TkfDBEdit::StaticClass()); });

TkfDBCustomEdit::TkfDBCustomEdit(TComponent* AOwner)
    : TkfCustomMaskEdit(AOwner), FDataLink(std::make_unique<TFieldDataLink>()) {
  // The window starts read-only. EditingChange opens it when the record goes into edit mode; for
  // an edit without a data source, Loaded does.
  SetWindowReadOnly(true);
  FControlStyle.Include(csReplicatable);
  FDataLink->SetControl(this);
  FDataLink->OnDataChange = [this](TObject*) { DataChange(); };
  FDataLink->OnEditingChange = [this](TObject*) { EditingChange(); };
  FDataLink->OnUpdateData = [this](TObject*) { UpdateData(); };
  SetUsePictureMask(true);
  Patch.fill(false);
  Patch[2] = true;
}

TkfDBCustomEdit::~TkfDBCustomEdit() {
  // The handlers go first so that the link cannot call back into an edit being destroyed. The
  // reset empties the pointer before deleting the link, which is why Notification and
  // PictureDataSet test it for null.
  FDataLink->OnDataChange = nullptr;
  FDataLink->OnEditingChange = nullptr;
  FDataLink->OnUpdateData = nullptr;
  FDataLink.reset();
}

void TkfDBCustomEdit::SetDataSource(TDataSource* value) {
  if (value) SetWindowReadOnly(true);
  FDataLink->SetDataSource(value);
  // Asks for the notice that lets Notification drop the source when it is freed first.
  if (value) value->FreeNotification(this);
}

void TkfDBCustomEdit::SetDataField(const String& value) {
  // Must run before the name changes, as it compares the limit with the size of the old field.
  if (!kfIsDesigning(this)) ResetMaxLength();
  FDataLink->SetFieldName(value);
}

void TkfDBCustomEdit::SetReadOnly(bool value) {
  FDataLink->SetReadOnly(value);
  // While loading, the window state is left to Loaded, which runs when the data source is known.
  // With a data set, setting read-only leaves the window to EditingChange.
  if ((value && FDataLink->GetDataSet()) || ComponentState().Contains(csLoading)) return;
  SetWindowReadOnly(value);
}

void TkfDBCustomEdit::SetUnboundAlignment(TAlignment value) {
  FUnboundAlignment = value;
  Invalidate();
}

// A limit equal to the field's size is taken as one that came from the field and is removed, so
// that the next field can give its own. With a field of size 20, a limit of 20 becomes 0, while a
// limit of 10 stays.
void TkfDBCustomEdit::ResetMaxLength() {
  const int maxLength = GetMaxLength();
  TDataSet* ds = FDataLink->GetDataSet();
  if (maxLength <= 0 || !ds) return;
  TField* field = ds->FindField(GetDataField());
  if (dynamic_cast<TStringField*>(field) && field->GetSize() == maxLength) SetMaxLength(0);
}

void TkfDBCustomEdit::TakeFieldLength(TField* field) {
  if (!kfIsDesigning(this) && dynamic_cast<TStringField*>(field) && GetMaxLength() == 0)
    SetMaxLength(field->GetSize());
}

void TkfDBCustomEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TkfCustomMaskEdit::Notification(AComponent, Operation);
  if (Operation == opRemove && FDataLink && AComponent == FDataLink->GetDataSource()) SetDataSource(nullptr);
}

void TkfDBCustomEdit::Loaded() {
  TkfCustomMaskEdit::Loaded();
  ResetMaxLength();
  // A field open already when the form is loaded gives its length now, not
  // only when the record changes.
  TakeFieldLength(GetField());
  // Without a data source no editing event will come to open the window, so it is done here.
  if (!GetDataSource() && !GetReadOnly()) SetWindowReadOnly(false);
}

TDataSet* TkfDBCustomEdit::PictureDataSet() { return FDataLink ? FDataLink->GetDataSet() : nullptr; }

// Copies the data set's settings into the picture object before returning it. DoEnter calls this
// for that effect alone.
TkfDBPicture* TkfDBCustomEdit::GetPicture() {
  TkfDBPicture* picture = TkfCustomMaskEdit::GetPicture();
  if (picture->IsDatasetMask()) {
    picture->FPictureMask = picture->GetPictureMask();
    picture->FAutoFill = picture->GetAutoFill();
    picture->FAllowInvalidExit = false;
  }
  return picture;
}

void TkfDBCustomEdit::SetPicture(TkfDBPicture* value) {
  TkfCustomMaskEdit::SetPicture(value);
  // Picture and platform mask exclude each other: the field's own edit mask is used only when no
  // picture mask is in force. DataChange keeps the same rule.
  if (HavePictureMask() || !GetField()) SetEditMask(String());
  else SetEditMask(GetField()->GetEditMask());
}

// A bound field decides by its class; the unbound data type counts only when there is no field.
// The time and date-time tests below work the same way.
bool TkfDBCustomEdit::IsDateEdit() const {
  TField* field = GetField();
  return dynamic_cast<TDateField*>(field) || (!field && FDataType == kfEdtDate);
}

bool TkfDBCustomEdit::IsTimeEdit() const {
  TField* field = GetField();
  return dynamic_cast<TTimeField*>(field) || (!field && FDataType == kfEdtTime);
}

bool TkfDBCustomEdit::IsDateTimeEdit() const {
  TField* field = GetField();
  return dynamic_cast<TDateTimeField*>(field) || (!field && FDataType == kfEdtDateTime);
}

void TkfDBCustomEdit::InitText(const String& val) {
  SetText(val);
  SetModified(true);
}

void TkfDBCustomEdit::SetModifiedState(bool value) {
  TField* field = GetField();
  // A read-only link or field cannot be marked modified; clearing the flag is still allowed.
  if (value && field && (FDataLink->GetReadOnly() || field->GetReadOnly())) return;
  TDataSource* ds = GetDataSource();
  if (value && ds && ds->GetState() != dsBrowse) {
    // The link writes back only after it has been told of a change. In browse state it is not
    // told, and only the edit's own flag is set.
    FDataLink->Modified();
    Patch[6] = true;
  }
  SetModified(value);
}

String TkfDBCustomEdit::GetEffectiveDisplayFormat() {
  if (!FDisplayFormat.empty()) return FDisplayFormat;
  if (const auto* numeric = dynamic_cast<const TNumericField*>(GetField())) return numeric->GetDisplayFormat();
  return String();
}

bool TkfDBCustomEdit::EffectiveReadOnly() {
  TDataSource* ds = GetDataSource();
  if (!ds) return false;
  if (!ds->GetAutoEdit() && ds->GetState() != dsEdit && ds->GetState() != dsInsert) return true;
  return GetField() && GetReadOnly();
}

bool TkfDBCustomEdit::IsTextBlobField() {
  const auto* blob = dynamic_cast<const TBlobField*>(GetField());
  if (!blob) return false;
  const TFieldType type = blob->GetDataType();
  return type == ftMemo || type == ftOraBlob || type == ftOraClob || type == ftWideMemo;
}

void TkfDBCustomEdit::DataChange() {
  TField* field = GetField();
  if (!field) {
    FAlignment = taLeftJustify;
    SetEditMask(String());
    TCustomMaskEdit::SetText(kfIsDesigning(this) ? GetName() : String());
    return;
  }
  if (field->GetAlignment() != FAlignment) {
    TCustomMaskEdit::SetText(String());
    FAlignment = field->GetAlignment();
  }
  if (!HavePictureMask()) SetEditMask(field->GetEditMask());
  TakeFieldLength(field);
  const bool blob = IsTextBlobField();
  // While focused and modifiable, the field's editing text is shown, otherwise its formatted one:
  // 1234.5 against "1,234.50", say. Text blobs use their full string in both cases, since their
  // display text is only a placeholder.
  if ((FFocused || blob) && FDataLink->GetCanModify())
    TCustomMaskEdit::SetText(blob ? field->GetAsString() : field->GetText());
  else
    TCustomMaskEdit::SetText(blob ? field->GetAsString() : field->GetDisplayText());
  // The field is shown as it is: nothing typed is pending, also when its
  // text was the one shown already (setting an equal text changes nothing).
  SetModified(false);
}

void TkfDBCustomEdit::EditingChange() { SetWindowReadOnly(!FDataLink->GetEditing()); }

bool TkfDBCustomEdit::EditCanModify() {
  TField* field = GetField();
  if (!field) return true;
  if (FDataLink->Edit()) return true;
  TDataSet* ds = FDataLink->GetDataSet();
  // Calculated and lookup fields may be typed into although the link refuses to edit, provided the
  // data set can be modified. UpdateData makes the matching exception.
  return kfIsCalcOrLookupField(field) && !field->GetReadOnly() && !GetReadOnly() && ds && ds->GetCanModify();
}

void TkfDBCustomEdit::EnsureEditing() {
  if (!EffectiveReadOnly()) FDataLink->Edit();
}

void TkfDBCustomEdit::UpdateData() {
  if (WindowReadOnly()) return;
  TField* field = GetField();
  const String text = TCustomMaskEdit::GetText();
  if (!GetRegexMask()->Mask.empty() && !IsValidRegexValue(GetEditText())) {
    DoValidationError(GetRegexMask()->ErrorMessage);
  } else if (HavePictureMask()) {
    if (IsValidPictureValue(GetEditText())) {
      DoRefreshValidationDisplay(true);
    } else {
      DoRefreshValidationDisplay(false);
      TDataSet* ds = FDataLink->GetDataSet();
      const TMethod handler = kfGetOnInvalidValue(ds);
      // The pointer form of any_cast gives null when no handler of this type is set, instead of
      // throwing. A handler on the data set takes the place of the standard message.
      const auto* event = std::any_cast<TkfInvalidValueEvent>(&handler.Code);
      if (event && *event) (*event)(ds, field);
      else DoValidationError(String());
    }
  } else if (!JustHaveLiteralTemplate()) {
    // Skipped for an untouched mask, which would otherwise fail as incomplete and keep the user
    // from leaving the field empty.
    ValidateEdit();
  }
  // The checks above run even for unchanged text, but the field is written only when something was
  // modified.
  if (!GetModified() || !field) return;
  if (IsTextBlobField()) {
    field->SetAsString(GetDisplayText());
    return;
  }
  if (!FDataLink->GetEditing() && !kfIsCalcOrLookupField(field)) return;
  if (text.empty()) {
    field->SetText(String());
    return;
  }
  if (dynamic_cast<TDateTimeField*>(field) && IsValidDateText(text)) {
    TDateTime date = 0;
    if (kfScanDateTextEpoch(text, date, FEpochYear != 0 ? FEpochYear : 1950)) {
      TDateTime whole = 0;
      double fraction = 0;
      // The day comes from the scan with the epoch year, the time from the second conversion: a
      // whole of 45000.75 gives 0.75, added to the scanned day 45000. Text the second conversion
      // cannot read gets midnight.
      if (TryStrToDateTime(text, whole)) fraction = std::fabs(whole - std::trunc(whole));
      field->SetAsDateTime(std::trunc(date) + fraction);
    }
    return;
  }
  if (JustHaveLiteralTemplate()) {
    // A mask with nothing typed is stored as null, not as its literals.
    field->Clear();
    return;
  }
  const String format = GetEffectiveDisplayFormat();
  // With a display format the text may carry its decoration, such as thousands separators, so it
  // is parsed through the format and not handed to the field as it is.
  if (dynamic_cast<TNumericField*>(field) && !format.empty()) {
    double value = 0;
    if (!kfDisplayTextToFloat(text, value, format)) return;
    // A whole-number field takes the rounded value with its own range check
    // (an integer column may hold 64 bits).
    if (dynamic_cast<TFloatField*>(field)) field->SetAsFloat(value);
    else field->SetAsLargeInt(Round(value));
    return;
  }
  // GetDisplayText is virtual: a descendant can supply another text than the one in the edit.
  field->SetText(GetDisplayText());
}

void TkfDBCustomEdit::UpdateRecord() {
  // Saved beforehand, because the failed write or taking the focus back may change the flag, and a
  // lost flag would drop the user's input at the next attempt.
  const bool modified = GetModified();
  try {
    FDataLink->UpdateRecord();
  } catch (...) {
    SelectAll();
    if (CanFocus() && !Focused()) SetFocus();
    SetModified(modified);
    // Passed on so that CMExit stops at its first step and the edit stays in its focused state.
    throw;
  }
}

void TkfDBCustomEdit::Reset() {
  if (GetField()) FDataLink->Reset();
  else TCustomMaskEdit::SetText(StartValue);
  SelectAll();
  SetModifiedState(false);
  DoRefreshValidationDisplay(String());
}

// Zero also stands for a bound edit, a missing format and text that cannot be read, so the caller
// cannot tell these from a real 0.
double TkfDBCustomEdit::GetUnboundValue() {
  const String format = GetEffectiveDisplayFormat();
  if (GetField() || format.empty()) return 0;
  double value = 0;
  return kfDisplayTextToFloat(TCustomMaskEdit::GetText(), value, format) ? value : 0;
}

void TkfDBCustomEdit::SetUnboundValue(double value) {
  const String format = GetEffectiveDisplayFormat();
  if (GetField() || format.empty()) return;
  TCustomMaskEdit::SetText(FormatFloat(format, value));
}

// The flags are set before the inherited call, so whatever it triggers sees the edit as modified
// already. In browse state a bound edit is not marked, as its text then changes by showing
// records.
void TkfDBCustomEdit::Change() {
  if (!ComponentState().Contains(csLoading)) {
    if (!GetDataSource()) SetModifiedState(true);
    if (SetModifiedInChangeEvent) SetModified(true);
    if (TDataSource* ds = GetDataSource(); ds && (ds->GetState() == dsEdit || ds->GetState() == dsInsert))
      SetModifiedState(true);
  }
  TkfCustomMaskEdit::Change();
}

void TkfDBCustomEdit::SetFocused(bool value) {
  if (FFocused == value) return;
  // Set before the link is reset: the reset runs DataChange, which chooses between editing and
  // display text by this flag.
  FFocused = value;
  const TAlignment alignment = GetField() ? FAlignment : FUnboundAlignment;
  if (alignment != taLeftJustify && !IsMasked()) Invalidate();
  if (GetField()) FDataLink->Reset();
  else if (Focused()) StartValue = TCustomMaskEdit::GetText();
}

void TkfDBCustomEdit::CMEnter(TMessage& M) {
  SetEditRect();
  // Comes before SelectAll, because it may replace the text and with it the selection.
  SetFocused(true);
  // A negative key state means the button is down: on a mouse click the caret goes where the user
  // clicked and not everything is selected.
  if (GetAutoSelect() && GetKeyState(VK_LBUTTON) >= 0) SelectAll();
  TkfCustomMaskEdit::CMEnter(M);
  if (!CanEditText()) Invalidate();
  if (isTransparentEffective()) {
    // Opaque while the text is edited.
    GetFrame()->CreateTransparent = false;
    // Only the style bit is removed, which keeps the window while it is gaining the focus. CMExit
    // restores transparency by creating the window anew.
    if (HandleAllocated())
      SetWindowLongPtr(GetHandle(), GWL_EXSTYLE, GetWindowLongPtr(GetHandle(), GWL_EXSTYLE) & ~WS_EX_TRANSPARENT);
    Invalidate();
  }
  if (GetFrame()->GetEnabled()) Invalidate();
}

void TkfDBCustomEdit::DoEnter() {
  TkfCustomMaskEdit::DoEnter();
  GetPicture();
  if (ParentIs(u"TkfDBGrid") && kfGridHasOption(GetParent(), u"dgAlwaysShowEditor")) SelectAll();
  // An unbound edit starts each visit unmodified, so DoExit checks only what is typed during that
  // visit.
  if (!GetDataSource()) SetModified(false);
}

void TkfDBCustomEdit::CMExit(TMessage& M) {
  // First, because it throws when the record refuses the value, and nothing after it may then run.
  UpdateRecord();
  TkfCustomMaskEdit::CMExit(M);
  // After a failed mask check the edit has taken the focus back, so it keeps its focused state and
  // its selection.
  if (!DoExitPictureError) {
    SetFocused(false);
    Perform(EM_SETSEL, 0, 0);
  }
  const String format = GetEffectiveDisplayFormat();
  // An unbound number is shown in its format again on leaving: "1234.5" becomes "1,234.50" with
  // "#,##0.00". Text that cannot be read stays as typed.
  if (!GetField() && !format.empty()) {
    double value = 0;
    if (kfDisplayTextToFloat(TCustomMaskEdit::GetText(), value, format))
      TCustomMaskEdit::SetText(FormatFloat(format, value));
  }
  if (!CanEditText()) Invalidate();
  if (isTransparentEffective()) {
    GetFrame()->CreateTransparent = true;
    if (HandleAllocated()) RecreateWnd();
  }
  if (GetFrame()->GetEnabled()) {
    Invalidate();
    InvalidateTransparentArea(this, true);
  }
}
