// The grid's in-place editor: masks loaded per field, checks while typing,
// validation colours, keys handed to the grid, word wrap and placement.
#include "keyflow/grid/kfinplaceedit.h"

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFRegex.h"
#include "keyflow/common/KfPict.h"
#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/grid/kfdbgrid.h"

// Runs the text editor that a grid lays over its current cell. Taking focus loads the picture mask
// and the regular expression of the current field; typed characters, Backspace, Delete, paste and
// cut are then tested against them, and the result goes to the colours and to the grid's check
// event. KeyPress tests the text the key would leave, as the key has not been entered yet, whereas
// KeyUp and Dispatch test the text already in the window. Changed text is copied to the grid.
ORV_COMPONENT_IMPL(TkfInplaceEdit, TInplaceEdit)

namespace {

// The longest tail of the text kept after a typed key.
constexpr int kMaxTailLength = 32767;
constexpr Char kBackspace = 8;
constexpr Char kTab = 9;
constexpr Char kLineFeed = 10;
constexpr Char kReturn = 13;

TColor ErrorForeColor() {
  TkfIntl* intl = kfGlobalIntl();
  return intl ? intl->GetValidationFeedback()->ErrorForeColor : clNone;
}

TColor ErrorBackColor() {
  TkfIntl* intl = kfGlobalIntl();
  return intl ? intl->GetValidationFeedback()->ErrorBackColor : clNone;
}

}  // namespace

TkfInplaceEdit::TkfInplaceEdit(TComponent* AOwner)
    : TInplaceEdit(AOwner),
      FkfPicture(std::make_unique<TkfDBPicture>()),
      FRegexMask(std::make_unique<TkfRegexMask>(this)) {
  ParentGrid = dynamic_cast<TkfCustomDBGrid*>(AOwner);
  if (ParentGrid) {
    FWordWrap = ParentGrid->GetOptions().Contains(dgWordWrap);
    SetImeMode(ParentGrid->GetImeMode());
  }
}

// Defined here because the header only declares the picture and regex mask classes, and unique_ptr
// needs the complete types to delete them.
TkfInplaceEdit::~TkfInplaceEdit() = default;

// The flag is set first because IsMultiLine and WrapsWords report it for the new window. Windows
// fixes these styles when an edit control is created, hence a new window and not a message to the
// old one.
void TkfInplaceEdit::SetWordWrap(bool Value) {
  FWordWrap = Value;
  Relayout();
  if (HandleAllocated()) RecreateWnd();
}

// ---- colours and checks

void TkfInplaceEdit::ApplyValidationColors(bool valid) {
  if (ComponentState().Contains(csDesigning)) return;
  // A saved colour other than clNone means that the error colour is on. The first invalid check
  // saves the normal colour; a second one must not, or the error colour would be saved as the
  // normal one and could not be taken back.
  if (ErrorForeColor() != clNone) {
    if (valid) {
      if (OrigForeColor != clNone) {
        GetFont()->SetColor(OrigForeColor);
        OrigForeColor = clNone;
      }
    } else if (OrigForeColor == clNone) {
      OrigForeColor = GetFont()->GetColor();
      GetFont()->SetColor(ErrorForeColor());
    }
  }
  if (ErrorBackColor() != clNone) {
    if (valid) {
      if (OrigBackColor != clNone) {
        SetColor(OrigBackColor);
        OrigBackColor = clNone;
      }
    } else if (OrigBackColor == clNone) {
      OrigBackColor = GetColor();
      SetColor(ErrorBackColor());
    }
  }
}

void TkfInplaceEdit::ResetValidationColors(TColor ForeColor, TColor BackColor) {
  kfResetValidationColors(this, OrigForeColor, OrigBackColor, ForeColor, BackColor);
}

void TkfInplaceEdit::ReportCheck(bool valid) {
  if (ParentGrid && ParentGrid->OnCheckValue) ParentGrid->OnCheckValue(this, valid);
}

bool TkfInplaceEdit::HavePictureMask() const { return FUsePictureMask && !FkfPicture->GetPictureMask().empty(); }

// An empty text, or a field without a mask, counts as valid and is reported as such. A text that
// is merely incomplete counts as invalid.
bool TkfInplaceEdit::IsValidPictureValue(const String& s) {
  bool result = true;
  if (!s.empty() && HavePictureMask()) {
    TkfPictureValidator validator(FkfPicture->GetPictureMask(), FkfPicture->GetAutoFill());
    String copy = s;
    result = validator.Picture(copy, false) == prComplete;
  }
  ReportCheck(result);
  return result;
}

void TkfInplaceEdit::DoRefreshValidationDisplay(bool valid) {
  ApplyValidationColors(valid);
  ReportCheck(valid);
}

void TkfInplaceEdit::DoRefreshValidationDisplay(const String& input) {
  const String text = input.empty() ? GetEditText() : input;
  bool valid = true;
  // The expression is tried after the picture has passed. IsValidPictureValue has reported its own
  // result by then and the final call reports the combined one: a text that fits the picture but
  // not the expression gives true, then false.
  if (!text.empty()) {
    valid = IsValidPictureValue(text);
    if (valid && !FRegexMask->Mask.empty()) valid = kfRegexMatch(FRegexMask->Mask, !FRegexMask->CaseSensitive, text);
  }
  DoRefreshValidationDisplay(valid);
}

// ---- focus: the masks of the current field

void TkfInplaceEdit::WMSetFocus(TMessage& M) {
  ResetValidationColors(clNone, clNone);
  TInplaceEdit::WMSetFocus(M);
  if (!ParentGrid) return;
  TDataSource* source = ParentGrid->GetDataSource();
  if (!source || !source->GetDataSet()) return;
  TField* field = ParentGrid->DataColField(ParentGrid->RawToDataColumn(ParentGrid->GetCol()));
  if (!field) return;
  String mask;
  bool autoFill = true;
  bool use = false;
  kfGetFieldPictureMask(kfGetPictureMaskComponent(ParentGrid, nullptr), field->GetFieldName(), true, mask, autoFill,
                        use);
  // These must be in place before IsValidPictureValue below, which reads them. That call reports
  // the field's present text to the grid but does not touch the colours.
  FUsePictureMask = use;
  FkfPicture->SetPictureMask(mask);
  FkfPicture->SetAutoFill(autoFill);
  FkfPicture->SetAllowInvalidExit(false);
  IsValidPictureValue(field->GetText());
  String regex, message;
  bool caseSensitive = false;
  kfGetFieldRegexMask(ParentGrid, field->GetFieldName(), regex, message, caseSensitive);
  FRegexMask->Mask = regex;
  FRegexMask->CaseSensitive = caseSensitive;
  FRegexMask->ErrorMessage = message;
  FRegexMask->AllowInvalidExit = false;
}

// ---- keys

String TkfInplaceEdit::ProspectiveText(Char Key) {
  const String text = GetEditText();
  const int selStart = std::min(GetSelStart(), static_cast<int>(text.size()));
  if (Key == kBackspace) {
    if (text.empty() || selStart <= 0) return text;
    String t = text;
    t.erase(static_cast<std::size_t>(selStart - 1), 1);
    return t;
  }
  // The key takes the place of the selection: with "abcd", the caret at 1 and "bc" selected, X
  // gives "aXd".
  String t = text.substr(0, static_cast<std::size_t>(selStart));
  t += Key;
  const std::size_t tail = static_cast<std::size_t>(selStart) + GetSelText().size();
  if (tail < text.size()) t += text.substr(tail, kMaxTailLength);
  return t;
}

bool TkfInplaceEdit::BeyondMaxLength(const String& T) {
  const int maxLength = GetMaxLength();
  // The last test lets through a key that does not lengthen the text. With a limit of 5 and a text
  // of 7, Backspace leaves 6, which is over the limit but still handled.
  return maxLength > 0 && static_cast<int>(T.size()) > maxLength && GetTextLen() < static_cast<int>(T.size());
}

void TkfInplaceEdit::KeyDown(WORD& Key, TShiftState Shift) {
  if (!ParentGrid) {
    TInplaceEdit::KeyDown(Key, Shift);
    return;
  }
  const TkfDBGridOptions options = ParentGrid->GetOptions();
  // In a right-to-left grid that always shows its editor, an arrow goes to the grid at the edge of
  // the text, and with Ctrl from anywhere. A fully selected text counts as both edges.
  if (UseRightToLeftAlignment() && options.Contains(dgAlwaysShowEditor)) {
    const int len = GetTextLen();
    const int selStart = GetSelStart();
    const int selEnd = selStart + GetSelLength();
    const bool ctrl = Shift.Contains(ssCtrl);
    const bool leftSide = selStart == 0 && (selEnd == 0 || selEnd == len);
    const bool rightSide = (selStart == 0 || selEnd == selStart) && selEnd == len;
    if ((Key == VK_LEFT && (ctrl || leftSide)) || (Key == VK_RIGHT && (ctrl || rightSide))) {
      ParentGrid->KeyDown(Key, Shift);
      Key = 0;
      return;
    }
  }
  // Escape goes to the grid, which takes back the text or the record.
  if (Key == VK_ESCAPE) {
    ParentGrid->KeyDown(Key, Shift);
    Key = 0;
    return;
  }
  if ((Key == VK_RETURN && ParentGrid->GetKeyOptions().Contains(dgEnterToTab)) ||
      (Key == VK_DELETE && Shift.Contains(ssCtrl))) {
    ParentGrid->SetFocus();
    ParentGrid->KeyDown(Key, Shift);
    Key = 0;
    Update();
    return;
  }
  TInplaceEdit::KeyDown(Key, Shift);
}

void TkfInplaceEdit::KeyUp(WORD& Key, TShiftState Shift) {
  if (Key == VK_RETURN && ParentGrid && ParentGrid->GetKeyOptions().Contains(dgEnterToTab)) Key = VK_TAB;
  TInplaceEdit::KeyUp(Key, Shift);
  // Delete sends no character message, so KeyPress does not see it; the text is checked here,
  // after the key has taken effect.
  if (Key == VK_DELETE) DoRefreshValidationDisplay(String());
}

void TkfInplaceEdit::KeyPress(Char& Key) {
  if (Key == kReturn && ParentGrid && ParentGrid->GetKeyOptions().Contains(dgEnterToTab)) Key = kTab;
  TInplaceEdit::KeyPress(Key);
  bool invalid = false;
  bool beeped = false;
  if (Key == kLineFeed && ParentGrid &&
      dynamic_cast<TFloatField*>(ParentGrid->DataColField(ParentGrid->RawToDataColumn(ParentGrid->GetCol()))))
    Key = 0;
  bool matched = true;
  if (!FRegexMask->Mask.empty()) {
    const String t = ProspectiveText(Key);
    if (BeyondMaxLength(t)) return;
    matched = kfRegexMatch(FRegexMask->Mask, !FRegexMask->CaseSensitive, t);
    // A failed expression does not swallow the key: the character is entered and the text shown as
    // invalid. It does skip the picture check below.
    invalid = !matched;
  }
  if (matched && HavePictureMask()) {
    String t = ProspectiveText(Key);
    if (Key == kBackspace) {
      // An empty string would make the other overload check the editor's own text, which still
      // holds the character being deleted. The result for an empty text, valid, is therefore
      // passed directly.
      if (t.empty())
        DoRefreshValidationDisplay(true);
      else
        DoRefreshValidationDisplay(t);
      return;
    }
    if (Key < 32) return;
    if (BeyondMaxLength(t)) return;
    const bool autoFill = FkfPicture->GetAutoFill();
    TkfPictureValidator validator(FkfPicture->GetPictureMask(), autoFill);
    TkfPicResult r = validator.Picture(t, autoFill);
    const int s0 = GetSelStart();
    const int l0 = GetTextLen();
    const int n0 = GetSelLength();
    // The mask may want a blank before this key. The key is then tried behind the blank and
    // whatever auto-fill added to it; if that fails too, it is handled as an error below.
    if (autoFill && r == prError && ParentGrid && ParentGrid->PictureBlankRetry()) {
      String blank = ProspectiveText(u' ');
      const TkfPicResult withBlank = validator.Picture(blank, autoFill);
      if (withBlank != prError) {
        blank += Key;
        t = blank;
        r = validator.Picture(t, autoFill);
      }
    }
    // Auto-fill can add more than the key: "12" with 3 typed at the end may become "123-", so
    // grown is 2 and the caret goes from 2 to 4.
    const int grown = static_cast<int>(t.size()) - l0;
    switch (r) {
      case prComplete:
        SetEditText(t);
        if (ParentGrid) ParentGrid->FEditText = t;
        if (n0 == l0)
          SetSelStart(static_cast<int>(t.size()));
        else
          SetSelStart(grown > 0 ? s0 + grown : s0 + 1);
        SetSelLength(0);
        // The text has been set already; passing the key on would enter it a second time.
        Key = 0;
        break;
      case prIncomplete:
        SetEditText(t);
        if (ParentGrid) ParentGrid->FEditText = GetEditText();
        SetSelStart(n0 == l0 ? static_cast<int>(t.size()) : s0 + grown);
        Key = 0;
        invalid = true;
        break;
      case prError:
        // With "12345" and the caret at 2 the key is let through and the text shown as invalid;
        // with the caret at 5 it is swallowed with a beep and the text stays.
        if (static_cast<int>(GetSelText().size()) + GetSelStart() < GetTextLen()) {
          invalid = true;
        } else {
          Key = 0;
          MessageBeep(0);
          beeped = true;
        }
        break;
      default: break;
    }
  }
  if ((HavePictureMask() || !FRegexMask->Mask.empty()) && !beeped) DoRefreshValidationDisplay(!invalid);
}

void TkfInplaceEdit::Change() {
  TInplaceEdit::Change();
  if (ParentGrid && GetVisible()) ParentGrid->SetEditText(ParentGrid->GetCol(), ParentGrid->GetRow(), GetText());
}

// ---- messages, window and placement

void TkfInplaceEdit::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_PASTE:
    case WM_CUT:
      // The message is handled first, as the check reads the text that paste or cut leaves; the
      // empty string stands for the editor's own text.
      TInplaceEdit::Dispatch(M);
      if (ParentGrid && ParentGrid->CanEditModify()) DoRefreshValidationDisplay(String());
      return;
    default: TInplaceEdit::Dispatch(M);
  }
}

// Without a border, or wrapping, the editor is a multi-line window; a
// wrapping one breaks its lines at its width and scrolls vertically. The
// editor never takes Enter as a line break.
bool TkfInplaceEdit::IsMultiLine() const { return GetBorderStyle() == bsNone || FWordWrap; }

void TkfInplaceEdit::UpdateContents() {
  TInplaceEdit::UpdateContents();
  if (!ParentGrid) return;
  const int col = ParentGrid->GetCol();
  const auto& cache = ParentGrid->FCacheColInfo;
  const bool urlCell = col >= 0 && col < static_cast<int>(cache.size()) && cache[static_cast<std::size_t>(col)] &&
                       cache[static_cast<std::size_t>(col)]->ControlType == u"URL-Link";
  const bool wrap = !urlCell && ParentGrid->GetOptions().Contains(dgWordWrap);
  // SetWordWrap makes a new window even for the same value, so it is called for a real change and
  // not for each cell.
  if (wrap != FWordWrap) SetWordWrap(wrap);
}

void TkfInplaceEdit::BoundsChanged() {
  TInplaceEdit::BoundsChanged();
  if (!ParentGrid || !HandleAllocated()) return;
  const TkfDBGridOptions options = ParentGrid->GetOptions();
  int width = GetWidth();
  int shift = 0;
  if (ParentGrid->GetCol() < ParentGrid->GetLeftCol() && !options.Contains(dgColLinesDisableFixed)) {
    // In a column left of the scrolled area the editor moves 1 pixel right and gets narrower: a
    // width of 100 becomes 99 with column lines and 98 without.
    shift = 1;
    width -= options.Contains(dgColLines) ? 1 : 2;
  }
  SetWindowPos(GetHandle(), nullptr, GetLeft() + shift, GetTop(), width, GetHeight(),
               SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOREDRAW);
  // Windows honours a formatting rectangle in multi-line edit controls only, which the borderless
  // editor is through IsMultiLine.
  RECT r{1, options.Contains(dgRowLinesDisableFixed) ? 1 : 2, GetWidth() - 2, GetHeight()};
  SendMessage(GetHandle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
  SendMessage(GetHandle(), EM_SCROLLCARET, 0, 0);
}

void TkfInplaceEdit::CMFontChanged(TMessage& M) {
  TInplaceEdit::CMFontChanged(M);
  if (!HandleAllocated()) return;
  const int inset = GetBorderStyle() == bsNone ? 2 : 0;
  RECT r{inset, inset, GetClientWidth() - 1, GetClientHeight()};
  SendMessage(GetHandle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
}
