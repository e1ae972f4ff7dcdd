// The edit engine's input: keys and the shared key state, typed characters,
// input-method results, the mouse (selection timer, dragging the selection,
// double and triple clicks) and focus.
#include <algorithm>
#include <cstdlib>

#include "klx/controls/KLXControl.h"
#include "klx/controls/KLXSimpleLabel.h"
#include "klx/core/KLXClass.h"
#include "klx/edits/KLXBaseEdit.h"
#include "klx/edits/KLXCaret.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/Imm.h"
#include "platform/win/WinUser.h"

namespace {
// The mouse-selection step while the left button is held.
constexpr WORD kSelectionTimerMs = 200;
// Measured in the face font to give the caret its height, on gaining focus and again when the font
// changes while the edit has the focus.
constexpr const Char* kCaretSample = u"Qp";

// Without the locale only a to z change, by the fixed distance of 32: u'a' (97) becomes 65, while
// an accented letter stays as it is. With the locale the character goes through the string
// conversion and the first character of the result is taken.
Char ToUpper(Char c, bool locale) {
  if (locale) return AnsiUpperCase(String(1, c))[0];
  return c >= u'a' && c <= u'z' ? Char(c - 32) : c;
}
Char ToLower(Char c, bool locale) {
  if (locale) return AnsiLowerCase(String(1, c))[0];
  return c >= u'A' && c <= u'Z' ? Char(c + 32) : c;
}
}  // namespace

// ---------------------------------------------------------------- keys

void TKLXBaseEdit::KeyDown(WORD& Key, TShiftState Shift) {
  TKLXCustomBevelPanel::KeyDown(Key, Shift);
  // The modifier keys are mirrored into the application's edit mode, which ProcessKey reads back.
  // SetEditMode is called only on a real change, so a repeating key does not set the same mode
  // again and again.
  if (TKLXApplication* app = KLXApplication()) {
    TKLXEditModes m = app->GetEditMode();
    const TKLXEditModes old = m;
    Shift.Contains(ssShift) ? m.Include(emShift) : m.Exclude(emShift);
    Shift.Contains(ssCtrl) ? m.Include(emCtrl) : m.Exclude(emCtrl);
    Shift.Contains(ssAlt) ? m.Include(emAlt) : m.Exclude(emAlt);
    if (m != old) app->SetEditMode(m);
  }
  // This has to follow the mode update above, because ProcessKey takes most modifiers from the
  // shared mode and not from Shift.
  ProcessKey(Key, Shift);
}

void TKLXBaseEdit::KeyUp(WORD& Key, TShiftState Shift) {
  TKLXCustomBevelPanel::KeyUp(Key, Shift);
  // Releasing a modifier has to clear it from the shared mode too; otherwise a later ProcessKey
  // would still see it as held.
  if (TKLXApplication* app = KLXApplication()) {
    TKLXEditModes m = app->GetEditMode();
    const TKLXEditModes old = m;
    Shift.Contains(ssShift) ? m.Include(emShift) : m.Exclude(emShift);
    Shift.Contains(ssCtrl) ? m.Include(emCtrl) : m.Exclude(emCtrl);
    Shift.Contains(ssAlt) ? m.Include(emAlt) : m.Exclude(emAlt);
    if (m != old) app->SetEditMode(m);
  }
}

// Acts on one key. Setting Key to 0 marks it as used up; keys that are left set, such as the
// arrows and Escape, can still be handled elsewhere. Positions are one-based while FText is
// indexed from zero, so the character at position p is FText[p - 1].
void TKLXBaseEdit::ProcessKey(WORD& Key, TShiftState Shift) {
  if (!GetEnabled()) return;
  TKLXApplication* app = KLXApplication();
  // Without an application object the edit works in insert mode with no modifiers. The letter
  // shortcuts still work then, since they are judged from Shift.
  const TKLXEditModes mode = app ? app->GetEditMode() : TKLXEditModes{emInsert};
  const bool shift = mode.Contains(emShift);
  const bool ctrl = IsCtrlShortcut(Shift);
  const int selLength = FSelLength;
  const int len = GetLength();
  switch (Key) {
    case VK_BACK:
      if (!FEnableKeyInput || FReadOnly || FSelStart <= 0) break;
      // The caret stands before the first character with nothing selected, so there is nothing to
      // delete.
      if (FCurrentChar == 1 && FSelStart == 1 && FSelLength == 0) break;
      if (FSelLength == 0 || ExtendSelectionOnBack()) {
        // The character before the caret is pulled into the selection and then deleted with it.
        // With the caret at 4 and no selection, start becomes 3 and length 1, so the third
        // character goes.
        FSelStart = FCurrentChar - 1;
        FSelLength = FSelLength + 1;
      }
      SetSelText(String());
      if (FText.empty()) FHiddenLeft = 0;
      break;
    case VK_RETURN:
      if (FTabEnter && !mode.Contains(emCtrl)) {
        // Two zero parameters ask the dialog for the next control in tab order, so Enter acts like
        // Tab. Ctrl+Enter is left out.
        if (TCustomForm* form = GetParentForm(this)) SendMessage(form->GetHandle(), WM_NEXTDLGCTL, 0, 0);
      }
      break;
    case VK_ESCAPE: SetSelLength(0); break;
    case VK_END: GotoParaEnd(); break;
    case VK_HOME:
      if (mode.Contains(emCtrl))
        SetCurrentChar(1);
      else
        GotoParaStart();
      break;
    case VK_LEFT:
      if (FCurrentChar >= 2) {
        // A line break is stepped over as a pair. In "a\r\nb" with the caret at 4, FText[2] is
        // '\n', so the caret goes to 2, before the '\r', and never between the two.
        SetCurrentChar(FCurrentChar - (FText[FCurrentChar - 2] == u'\n' ? 2 : 1));
        if (mode.Contains(emCtrl)) GotoPrevWord();
      } else if (!shift) {
        // The caret cannot go further left, but an arrow without Shift still drops the selection.
        SetSelLength(0);
      }
      break;
    case VK_RIGHT:
      if (FCurrentChar <= len && len > 0) {
        int p = FCurrentChar + 1;
        // The mirror of VK_LEFT: in "a\r\nb" the caret at 2 would reach 3, finds '\n' there and
        // goes on to 4. From the last character p becomes len + 1, the place after the text, and
        // the length test keeps the index inside FText.
        if (p <= len && FText[p - 1] == u'\n') ++p;
        SetCurrentChar(p);
        if (mode.Contains(emCtrl)) GotoNextWord();
      } else if (!shift) {
        SetSelLength(0);
      }
      break;
    case VK_INSERT:
      // The editing keys the edit handles are its own: no menu item runs on them too.
      if (shift && FEnableKeyInput) {
        PasteFromClipboard();
        Key = 0;
      } else if (mode.Contains(emCtrl)) {
        CopyToClipboard();
        Key = 0;
      } else if (!mode.Contains(emAlt) && app) {
        // Plain Insert switches between inserting and overwriting. The switch is made in the
        // application's mode, so it holds for other edits that read it as well.
        TKLXEditModes m = mode;
        m.Contains(emInsert) ? m.Exclude(emInsert) : m.Include(emInsert);
        app->SetEditMode(m);
      }
      break;
    case VK_DELETE:
      if (!FEnableKeyInput) break;
      // Cleared before the cases below, so the key counts as used even when nothing is deleted.
      // With key input off it is left alone.
      Key = 0;
      if (shift) {
        CutToClipboard();
      } else if (!FReadOnly && !FText.empty()) {
        // At the end there is nothing to delete; no selection is left behind.
        if (FSelLength == 0 && FCurrentChar > len) break;
        // With nothing selected, one character from FSelStart on is selected and removed. This
        // relies on FSelStart standing at the caret when the selection is empty.
        if (FSelLength == 0) FSelLength = 1;
        SetSelText(String());
      }
      break;
    case 'Z':
      if (ctrl && FEnableKeyInput && !FReadOnly) {
        Undo();
        Key = 0;
      }
      break;
    case 'A':
      if (ctrl) {
        SelectAll();
        Key = 0;
      }
      break;
    case 'C':
      if (ctrl) {
        CopyToClipboard();
        Key = 0;
      }
      break;
    case 'V':
      if (ctrl) {
        if (FEnableKeyInput) PasteFromClipboard();
        // Cleared even when key input is off and nothing is pasted, so the shortcut does not go on
        // to a menu item.
        Key = 0;
      }
      break;
    case 'X':
      if (ctrl) {
        if (FEnableKeyInput) CutToClipboard();
        Key = 0;
      }
      break;
    default: break;
  }
  // The length is compared with the one saved on entry, so the cases above need not repaint for a
  // grown, shrunk or dropped selection themselves.
  if (FSelLength != selLength) {
    RepaintText(-1);
    OfferSelection();
  }
}

void TKLXBaseEdit::Typed(Char C) {
  const bool locale = FOptions.Contains(eoUserLocale);
  if (FCharCase == ecUpperCase) C = ToUpper(C, locale);
  if (FCharCase == ecLowerCase) C = ToLower(C, locale);
  // FInsert is up only during this call, which lets SetSelText tell typed text from deletions and
  // pastes, where the flag stays down.
  FInsert = true;
  SetSelText(String(1, C));
  FInsert = false;
}

void TKLXBaseEdit::InsertComposition(const String& Result) {
  String s = Result;
  // DoInsertText gets the text before the case conversion, so FCharCase has the last word on what
  // is inserted. Unlike Typed, the conversion here does not depend on eoUserLocale.
  DoInsertText(FCurrentChar, s);
  if (FCharCase == ecUpperCase) s = AnsiUpperCase(s);
  if (FCharCase == ecLowerCase) s = AnsiLowerCase(s);
  FInsert = true;
  SetSelText(s);
  FInsert = false;
}

// ---------------------------------------------------------------- mouse

void TKLXBaseEdit::StopSelectionTimer() {
  if (!FTimerID) return;
  // The handler is detached before the timer is destroyed, so no tick reaches the edit while the
  // timer goes away.
  FTimerID->OnTimer = nullptr;
  FTimerID.reset();
}

// One step of a held left button, run by the mouse press and then by each timer tick. It works
// from FMousePos, so it needs no new mouse message.
void TKLXBaseEdit::MouseStep() {
  const int p = CharFromX(FMousePos.x);
  const int selLength = FSelLength;
  // A drag starts only strictly inside the selection. With start 3 and length 4, positions 4 to 6
  // start one, while 3 and 7 do not. The test of FDragging keeps later ticks from saving crDrag
  // over the cursor that has to be restored.
  if (FDraggingAllowed && !FDragging && FSelStart < p && p < FSelStart + FSelLength) {
    FDragging = true;
    if (Screen) {
      FCursor = Screen->GetCursor();
      Screen->SetCursor(crDrag);
    }
  }
  // During a drag the caret marks the drop position, which HandleMouseUp reads from FCurrentChar.
  SetCurrentChar(p);
  if (FSelLength != selLength) RepaintText(-1);
}

void TKLXBaseEdit::SelectionTimerTick(TObject*) {
  // Without a window there is nothing to track, so the timer ends itself.
  if (!HandleAllocated()) {
    StopSelectionTimer();
    return;
  }
  // A tick runs in selection mode only if something is already selected; the flag must be down
  // again afterwards, or later caret moves would run in that mode too.
  FSelMode = FSelLength > 0;
  MouseStep();
  FSelMode = false;
}

void TKLXBaseEdit::HandleMouseDown(TMessage& M) {
  TKLXCustomBevelPanel::Dispatch(M);
  if (!GetEnabled()) return;
  // The halves are read as signed, because a pointer left of or above the window gives negative
  // coordinates: 0xFFFB has to become -5, not 65531.
  FMousePos = TPoint{static_cast<SHORT>(LOWORD(M.LParam)), static_cast<SHORT>(HIWORD(M.LParam))};
  FLeftButtonPressed = true;
  // The focus comes before the step, so the clicked position is set last. HandleFocusGain sees the
  // left button down and leaves out its SelectAll.
  if (!Focused()) SetFocus();
  MouseStep();
  if (!FTimerID)
    FTimerID = std::make_unique<TKLXTimer>(kSelectionTimerMs, [this](TObject* s) { SelectionTimerTick(s); }, true,
                                           FUseGlobalTimer);
}

void TKLXBaseEdit::HandleMouseMove(TMessage& M) {
  TKLXCustomBevelPanel::Dispatch(M);
  if (!GetEnabled()) return;
  FMousePos = TPoint{static_cast<SHORT>(LOWORD(M.LParam)), static_cast<SHORT>(HIWORD(M.LParam))};
  // The value is exact only with the left button alone. With Shift, Ctrl or another button also
  // down, the move just records the position, and the next timer step uses it.
  if (M.WParam != MK_LBUTTON) return;
  const int old = FCurrentChar;
  FSelMode = FUserSelect;
  SetCurrentChar(CharFromX(FMousePos.x));
  FSelMode = false;
  if (FCurrentChar != old) RepaintText(-1);
}

void TKLXBaseEdit::HandleMouseUp(TMessage& M) {
  TKLXCustomBevelPanel::Dispatch(M);
  // The timer stops first, so no further step moves the caret while the drop is worked out.
  StopSelectionTimer();
  FLeftButtonPressed = false;
  if (!FDragging) {
    OfferSelection();
    return;
  }
  FDragging = false;
  if (Screen) Screen->SetCursor(FCursor);
  int drop = FCurrentChar;
  // A drop inside the selection or on either edge moves nothing: with start 3 and length 4,
  // positions 3 to 7 only clear the selection and place the caret.
  if (FSelStart <= drop && drop <= FSelStart + FSelLength) {
    FSelLength = 0;
    FSelStart = drop;
    RepaintText(-1);
    return;
  }
  String moved = GetSelText();
  // A selection that ends between the halves of a line break would carry a single '\r' along; it
  // is not inserted at the new place.
  if (!moved.empty() && moved.back() == u'\r') moved.pop_back();
  const int oldStart = FSelStart;
  const int before = GetLength();
  SetSelText(String());
  // The number removed is measured and not taken from FSelLength, so the drop position stays right
  // whatever SetSelText really took out.
  const int deleted = before - GetLength();
  // Text after the removed part has moved left. In "abcdef", dragging "bc" (start 2) to position 6
  // deletes two characters, so the drop becomes 4 in "adef" and the result is "adebcf".
  if (drop > oldStart) drop -= deleted;
  // A drop between '\r' and '\n' would split the line break, so it goes back to before the '\r'.
  if (drop >= 1 && drop <= GetLength() && FText[drop - 1] == u'\n') --drop;
  SetCurrentChar(drop);
  // The moved text is inserted, also in overwrite mode.
  FIsPasting = true;
  SetSelText(moved);
  FIsPasting = false;
  RepaintText(-1);
  // Inserting can move the caret, so it is put back to the start of the moved text.
  SetCurrentChar(drop);
}

void TKLXBaseEdit::HandleDblClick(TMessage& M) {
  TKLXCustomBevelPanel::Dispatch(M);
  if (!GetEnabled() || !FUserSelect) return;
  // Paint returns at once during an update, so the word appears only when its selection is
  // complete.
  BeginUpdate();
  SelectCurrentWord();
  EndUpdate(true);
  RepaintText(-1);
  OfferSelection();
}

void TKLXBaseEdit::OfferSelection() {
  // An empty selection leaves the earlier primary text in place, so dropping a selection does not
  // take away what a middle click can paste.
  if (FSelLength > 0 && SelectionMayLeave()) SetPrimarySelectionText(GetSelText());
}

void TKLXBaseEdit::HandleMiddleClick(TMessage& M) {
  TKLXCustomBevelPanel::Dispatch(M);
  if (!GetEnabled()) return;
  if (!Focused()) SetFocus();
  // Read before the selection is cleared below, because the text may come from this very edit.
  const String selected = GetPrimarySelectionText();
  FSelLength = 0;
  SetCurrentChar(CharFromX(static_cast<SHORT>(LOWORD(M.LParam))));
  // Focus and caret follow the click in any case; only the insertion depends on these conditions.
  if (FEnableKeyInput && !FReadOnly && FOptions.Contains(eoAllowPaste) && !selected.empty()) {
    FIsPasting = true;
    SetSelText(selected);
    FIsPasting = false;
  }
  RepaintText(-1);
}

// Counts clicks to find the triple click, for which Windows sends no message of its own. WndProc
// calls it after the click has had its normal handling.
void TKLXBaseEdit::CountClick(TMessage& M) {
  const int x = static_cast<SHORT>(LOWORD(M.LParam)), y = static_cast<SHORT>(HIWORD(M.LParam));
  // The time the click happened, not the time it is handled.
  const DWORD now = GetMessageTime();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms. Time is measured from the previous click but distance from the first, so a series cannot
  // wander across the edit.
  const bool inSeries = FClickCount > 0 && now - FLastClickTime <= FDoubleClickTimeout &&
                        std::abs(x - FFirstClickX) <= FDoubleClickCX && std::abs(y - FFirstClickY) <= FDoubleClickCY;
  if (!inSeries) {
    FClickCount = 1;
    FFirstClickX = x;
    FFirstClickY = y;
  } else {
    ++FClickCount;
  }
  FLastClickTime = now;
  if (FClickCount >= 3) {
    // The third click has already been through HandleMouseDown, and on the word selected by the
    // double click it may have begun a drag. That drag has to end here, or releasing the button
    // would move the text.
    if (FDragging) {
      FDragging = false;
      if (Screen) Screen->SetCursor(FCursor);
    }
    SelectAll();
    // Starting from zero makes a fourth click the first of a new series.
    FClickCount = 0;
  }
}

// ---------------------------------------------------------------- focus

void TKLXBaseEdit::HandleFocusGain() {
  // The back buffer exists only while the edit has the focus; WM_KILLFOCUS frees it again.
  PrepareBackBuffer();
  // Only the default style takes its height from the font; for the others the caret keeps the
  // height it has.
  if (FCaret->GetStyle() == csDefault) {
    TCanvas* c = GetCanvas();
    c->GetFont()->Assign(GetFaceFont());
    FCaret->SetFontHeight(static_cast<WORD>(c->TextHeight(kCaretSample)));
  }
  FCaret->BuildCaret();
  FCaret->Enable();
  if (RepaintOnEnter()) RepaintText(-1);
  if (GetFlat()) {
    PaintActiveBorder();
    if (IsThemed()) RepaintText(-1);
  }
  if (!IgnoreFocusSelection()) {
    FNoSelection = false;
    if (FHideSelection || FAutoSelect) {
      // With the left button down the focus came from a click, and selecting everything would undo
      // the caret position the user is choosing.
      if (FAutoSelect && !(GetKeyState(VK_LBUTTON) & 0x8000)) SelectAll();
      if (FSelLength > 0) RepaintText(-1);
    }
  }
  UpdateCaret();
}

void TKLXBaseEdit::HandleFocusLoss() {
  if (FHideSelection && FSelLength > 0 && !IgnoreFocusSelection()) {
    // Only the display is turned off. FSelStart and FSelLength stay, so HandleFocusGain can show
    // the same selection again.
    FNoSelection = true;
    RepaintText(-1);
  }
}

// ---------------------------------------------------------------- message routing

void TKLXBaseEdit::WndProc(TMessage& Message) {
  TKLXCustomBevelPanel::WndProc(Message);
  // The inherited call has already run the mouse handlers, which can destroy the window, so the
  // handle is tested before the click is counted.
  if ((Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) && HandleAllocated()) CountClick(Message);
}

void TKLXBaseEdit::Dispatch(TMessage& M) {
  const bool designing = ComponentState().Contains(csDesigning);
  switch (M.Msg) {
    // Claims the background as erased, since the edit paints its own; erasing first would make it
    // flicker.
    case WM_ERASEBKGND: M.Result = 1; return;
    case WM_GETDLGCODE:
      TKLXCustomBevelPanel::Dispatch(M);
      // Added to the inherited answer, so a dialog leaves the arrow keys and characters to the
      // edit and does not use them for navigation.
      M.Result |= DLGC_WANTARROWS | DLGC_WANTCHARS;
      return;
    case WM_SIZE:
      TKLXCustomBevelPanel::Dispatch(M);
      if (HasFocus())
        PrepareBackBuffer();
      else
        UpdateEditRect();
      return;
    case WM_SETTEXT:
      DefaultHandler(M);
      // Runs after the default handler has taken the new text, and before the change is reported.
      TextAssigned();
      ObjectChange(this);
      return;
    case WM_GETTEXT:
      DefaultHandler(M);
      TextRead();
      return;
    case WM_GETTEXTLENGTH: M.Result = GetLength(); return;
    case WM_CHAR:
      if (!FEnableKeyInput) return;
      if (DoKeyPress(M)) return;
      // Control characters such as backspace (8) and Enter (13) are dropped here, because
      // ProcessKey has already acted on the key press.
      if (static_cast<Char>(M.WParam) >= u' ') Typed(static_cast<Char>(M.WParam));
      return;
    case WM_IME_STARTCOMPOSITION:
      if (HIMC imc = ImmGetContext(GetHandle())) {
        COMPOSITIONFORM form;
        // Places the composition window at the caret and keeps it within the text rectangle.
        form.dwStyle = CFS_RECT;
        GetCaretPos(&form.ptCurrentPos);
        form.rcArea = FTextRect;
        ImmSetCompositionWindow(imc, &form);
        ImmReleaseContext(GetHandle(), imc);
      }
      TKLXCustomBevelPanel::Dispatch(M);
      return;
    case WM_IME_COMPOSITION:
      if (FEnableKeyInput && (M.LParam & GCS_RESULTSTR)) {
        HIMC imc = ImmGetContext(GetHandle());
        if (imc && !FReadOnly) {
          const LONG bytes = ImmGetCompositionStringW(imc, GCS_RESULTSTR, nullptr, 0);
          // The first call gives the size in bytes, so 6 bytes make a string of 3 characters. A
          // negative result is an error code and counts as empty.
          String s(static_cast<size_t>(std::max<LONG>(bytes, 0)) / sizeof(Char), u'\0');
          if (!s.empty()) ImmGetCompositionStringW(imc, GCS_RESULTSTR, s.data(), bytes);
          if (const size_t nul = s.find(u'\0'); nul != String::npos) s.resize(nul);
          // Released before the insertion, so the context is not held while the text changes and
          // handlers run.
          ImmReleaseContext(GetHandle(), imc);
          InsertComposition(s);
          M.Result = 0;
          return;
        }
        if (imc) ImmReleaseContext(GetHandle(), imc);
      }
      DefaultHandler(M);
      return;
    case WM_LBUTTONDOWN: HandleMouseDown(M); return;
    case WM_MOUSEMOVE: HandleMouseMove(M); return;
    case WM_LBUTTONUP: HandleMouseUp(M); return;
    case WM_LBUTTONDBLCLK: HandleDblClick(M); return;
    case WM_MBUTTONDOWN: HandleMiddleClick(M); return;
    case WM_RBUTTONUP: ContextMenu(M); return;
    case WM_CONTEXTMENU:
      // Shift+F10 or the menu key (-1, -1): the own menu opens below the caret.
      if (LOWORD(M.LParam) == 0xFFFF && HIWORD(M.LParam) == 0xFFFF && !GetPopupMenu()) {
        POINT caret{0, 0};
        // When the caret position cannot be read, the menu opens at the corner of the text.
        if (!GetCaretPos(&caret)) caret = POINT{FTextRect.left, FTextRect.top};
        TMessage at = M;
        // A font height can be negative, so its size is taken to get one line down. The position
        // is in client coordinates, as in the WM_RBUTTONUP message that ContextMenu also receives.
        at.LParam = MAKELPARAM(caret.x, caret.y + std::abs(GetFont()->GetHeight()));
        ContextMenu(at);
        M.Result = 0;
        return;
      }
      break;
    case WM_SETFOCUS:
      TKLXCustomBevelPanel::Dispatch(M);
      HandleFocusGain();
      return;
    case WM_KILLFOCUS:
      // The selection is hidden before the inherited handler runs; the caret and the back buffer
      // go last, after any repaint on exit.
      HandleFocusLoss();
      TKLXCustomBevelPanel::Dispatch(M);
      if (RepaintOnExit()) RepaintText(-1);
      FCaret->DestroyCaret();
      FBack.reset();
      return;
    case WM_COPY: CopyToClipboard(); return;
    case WM_CUT: CutToClipboard(); return;
    case WM_PASTE:
      if (FEnableKeyInput) PasteFromClipboard();
      return;
    case WM_CLEAR: SetSelText(String()); return;
    case CM_FONTCHANGED:
      TKLXCustomBevelPanel::Dispatch(M);
      // Without the focus there is no caret to resize; HandleFocusGain builds it later.
      if (HasFocus()) {
        TCanvas* c = GetCanvas();
        c->GetFont()->Assign(GetFaceFont());
        FCaret->SetFontHeight(static_cast<WORD>(c->TextHeight(kCaretSample)));
        FCaret->BuildCaret();
        FCaret->Enable();
      }
      return;
    case CM_MOUSEENTER:
      if (!designing) {
        if (FGetFocusOnMouseAbove && GetEnabled() && CanFocus())
          SetFocus();
        else if (IsThemed() && GetFlat())
          Invalidate();
      }
      TKLXCustomBevelPanel::Dispatch(M);
      return;
    case CM_MOUSELEAVE:
      TKLXCustomBevelPanel::Dispatch(M);
      if (!designing && IsThemed() && GetFlat()) RepaintText(-1);
      return;
    case CM_VISIBLECHANGED:
      TKLXCustomBevelPanel::Dispatch(M);
      if (FEditLabel) FEditLabel->SetVisible(GetVisible());
      return;
    case CM_ENABLEDCHANGED:
      TKLXCustomBevelPanel::Dispatch(M);
      if (FEditLabel) FEditLabel->SetEnabled(GetEnabled());
      RepaintText(-1);
      return;
    case CM_BIDIMODECHANGED:
      TKLXCustomBevelPanel::Dispatch(M);
      if (FEditLabel) FEditLabel->SetBiDiMode(GetBiDiMode());
      return;
    case CM_KLXBOUNDLABELCHANGED: PositionEditLabel(FLabelPosition); return;
    default: break;
  }
  // Messages in this range go to EditMessage as a block and do not reach the inherited handler
  // from here.
  if (M.Msg >= EM_GETSEL && M.Msg <= EM_CHARFROMPOS) {
    EditMessage(M);
    return;
  }
  TKLXCustomBevelPanel::Dispatch(M);
}
