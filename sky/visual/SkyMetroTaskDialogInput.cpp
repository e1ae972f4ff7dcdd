// The task dialog's form at work: painting its texts and lower band, keys and
// accelerators, links, the dialog timer, clicks, closing and showing.
#include <algorithm>

#include "platform/classes/Resources.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/Shell.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/DateTimePicker.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "sky/visual/SkyGDIPPicture.h"
#include "sky/visual/SkyGDIPPictureControl.h"
#include "sky/visual/SkyGlowButton.h"
#include "sky/visual/SkyHTMLabel.h"
#include "sky/visual/SkyMetroDlgs.h"
#include "sky/visual/SkyMetroDialogParts.h"
#include "sky/visual/SkyMetroProgressBar.h"
#include "sky/visual/SkyMetroTaskDialog.h"
#include "sky/visual/SkyMetroTaskDialogInternal.h"
#include "sky/visual/SkyMiniHtml.h"

namespace {

using namespace skytask;

// TimerProc adds this on each tick, so FAutoCloseTimeOut must be given in the same unit as this
// step.
constexpr int kTimerStep = 100;
// TColor keeps red in the low byte, so this value is pure blue.
constexpr TColor kLinkColor = 0xFF0000;
constexpr TColor kFooterLine = 0xDFDFDF;




// The right and bottom edges count as outside, so an empty rectangle holds no point and two that
// merely touch never both claim one.
bool Inside(const TRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Gives -1 for an item that is not in the list; callers must test for it before they add their
// base of 100 or 200.
int IndexIn(const std::vector<TControl*>& list, TObject* item) {
  const auto it = std::find(list.begin(), list.end(), item);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

}  // namespace

// ---- painting ----------------------------------------------------------------------------

void TSkyMessageForm::DrawDialogText(TCanvas* c, const String& text, const TRect& r) {
  if (!FTaskDialog) return;
  TCustomSkyMetroTaskDialog& d = *FTaskDialog;
  SetMetroFont(c);
  c->GetFont()->SetColor(d.FColorTones.Background.TextColor);
  c->GetBrush()->SetStyle(bsClear);
  // The option decides how the same text is read: as markup, or as plain text in which tags and
  // ampersands show as typed.
  if (d.FOptions.Contains(doHyperlinks)) {
    TMiniHtmlArgs args;
    args.URLColor = kLinkColor;
    TMiniHtmlResult result;
    DrawMiniHtml(c, HtmlBreaks(text), r, args, result);
  } else {
    // DrawTextW takes a rectangle it may write to, so it gets a copy of the constant one.
    RECT rr = r;
    const String plain = PlainBreaks(text);
    DrawTextW(c->GetHandle(), plain.c_str(), -1, &rr, DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK | DT_VCENTER);
  }
}

void TSkyMessageForm::Paint() {
  TSkyMetroForm::Paint();
  if (!FTaskDialog) return;
  TCustomSkyMetroTaskDialog& d = *FTaskDialog;
  TCanvas* c = GetCanvas();
  const TRect client = GetClientRect();

  int h = FWhiteWindowHeight;
  if (d.FCommonButtons.Empty() && d.FOptions.Contains(doCommandLinks)) h = 0;
  if (h > 0) {
    // The band starts half a spacing above FWhiteWindowHeight: with a height of 200 and a spacing
    // of 10 the line lies at 195. The fill runs down to the client's bottom edge, so it has to
    // come before the texts that are drawn over it.
    const int top = h - FVertSpacing / 2;
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(FFooterColor);
    c->FillRect(Rect(0, top, client.right, client.bottom));
    c->GetPen()->SetColor(FFooterLineColor);
    c->MoveTo(0, top);
    c->LineTo(client.right, top);
  }

  // Content in a scroll box paints itself there.
  if (!d.FContent.empty() && !FContentBox) DrawDialogText(c, d.FContent, GetContentRect());
  if (FExpanded && !d.FExpandedText.empty()) DrawDialogText(c, d.FExpandedText, GetExpTextRect());

  if (FExpandButton) {
    SetMetroFont(c);
    c->GetFont()->SetColor(clBlack);
    c->GetBrush()->SetStyle(bsClear);
    const String text = FExpanded ? d.FExpandControlText : d.FCollapsControlText;
    // The caption starts to the right of the button and takes the button's top and height, so that
    // DT_VCENTER lines the two up. Without DT_NOPREFIX an ampersand underlines the accelerator
    // that CMDialogChar answers to.
    RECT r{FExpandButton->GetLeft() + FExpandButton->GetWidth() + FHorzSpacing - 5, FExpandButton->GetTop(),
           client.right, FExpandButton->GetTop() + FExpandButton->GetHeight()};
    DrawTextW(c->GetHandle(), text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER);
  }

  if (!d.FFooter.empty()) {
    TRect r = GetFooterRect();
    // A grey line with a white one directly below it gives an engraved separator, one FVertSpacing
    // above the footer text.
    const int lineY = r.top - FVertSpacing;
    c->GetPen()->SetColor(kFooterLine);
    c->MoveTo(2, lineY);
    c->LineTo(client.right - 3, lineY);
    c->GetPen()->SetColor(clWhite);
    c->MoveTo(2, lineY + 1);
    c->LineTo(client.right - 3, lineY + 1);
    if (FFooterIcon && !FFooterIconID.empty()) {
      TGDIPPicture picture;
      picture.LoadFromResourceName(MainInstance(), FFooterIconID);
      if (!picture.GetEmpty()) c->StretchDraw(Rect(r.left, r.top - 4, r.left + 20, r.top + 20), &picture);
      // The text moves right even when the resource yields no picture. GetAnchorAt shifts the
      // footer by the same 20 pixels, so the two numbers must change together or links are found
      // beside their text.
      r.left += 20;
    }
    SetMetroFont(c);
    c->GetFont()->SetColor(clBlack);
    c->GetBrush()->SetStyle(bsClear);
    // The footer is read as markup whether or not doHyperlinks is set, unlike the texts that go
    // through DrawDialogText.
    TMiniHtmlArgs args;
    args.URLColor = kLinkColor;
    TMiniHtmlResult result;
    DrawMiniHtml(c, HtmlBreaks(d.FFooter), r, args, result);
  }
}

// ---- keys --------------------------------------------------------------------------------

void TSkyMessageForm::FormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (Key == VK_F4 && Shift.Contains(ssAlt)) Key = 0;  // Alt+F4 does not close the dialog
  // Only the beep belongs here; KeyDown does the copying. This test wants Ctrl alone while that
  // one accepts further modifiers, so Ctrl+Shift+C copies without this beep.
  if (Key == 'C' && Shift == TShiftState{ssCtrl}) MessageBeep(0);
}

void TSkyMessageForm::KeyDown(WORD& Key, TShiftState Shift) {
  // Key is passed by reference: if the inherited call sets it to 0, neither help nor copying
  // follows.
  TSkyMetroForm::KeyDown(Key, Shift);
  if (!FTaskDialog) return;
  TCustomSkyMetroTaskDialog& d = *FTaskDialog;
  if (Key == VK_F1 && d.FHelpContext != 0) {
    if (MetroDialogHelp()) MetroDialogHelp()(d.FHelpContext);
  }
  // The three strings are copied as stored, so markup in them reaches the clipboard as tags, and
  // an empty one still leaves its line break.
  if (Key == 'C' && Shift.Contains(ssCtrl))
    SetClipboardText(d.FTitle + u"\r\n" + d.FInstruction + u"\r\n" + d.FContent);
}

// The first match wins, in the order command links, expand caption, common buttons, custom
// buttons. A Result of 1 marks the character as used; one that nobody claims goes to the inherited
// handler.
void TSkyMessageForm::CMDialogChar(TMessage& M) {
  if (FTaskDialog) {
    TCustomSkyMetroTaskDialog& d = *FTaskDialog;
    const auto ch = static_cast<WORD>(M.WParam);
    if (d.FOptions.Contains(doCommandLinks)) {
      for (TControl* link : FcsBtnList) {
        if (IsAccel(ch, link->GetCaption()) && CanFocus()) {
          link->Click();
          M.Result = 1;
          return;
        }
      }
    }
    // This must be the same choice as in Paint, so that the accelerator tested is the one
    // underlined on screen.
    const String& expandText = FExpanded ? d.FExpandControlText : d.FCollapsControlText;
    if (FExpandButton && !expandText.empty() && IsAccel(ch, expandText)) {
      SetExpanded(!FExpanded);
      M.Result = 1;
      return;
    }
    // A plain letter answers with the button it marks, as in a message box.
    if (ch > u' ' && (skydlg::ClickAccelButton(FcmBtnList, ch) ||
                      (!d.FOptions.Contains(doCommandLinks) && skydlg::ClickAccelButton(FcsBtnList, ch)))) {
      M.Result = 1;
      return;
    }
  }
  TSkyMetroForm::CMDialogChar(M);
  // 27 is the Escape character. It closes the dialog only if the inherited handler left Result at
  // 0, that is, did not use it.
  if (M.Result == 0 && M.WParam == 27 && EscapeCloses()) Close();
}

// Escape closes the dialog without a button when the dialog allows it, and
// when no button backs out of it.
bool TSkyMessageForm::EscapeCloses() const {
  return FTaskDialog && (FTaskDialog->FOptions.Contains(doAllowDialogCancel) || !FCancelButton);
}

void TSkyMessageForm::Dispatch(TMessage& M) {
  if (M.Msg == WM_ACTIVATE) {
    // Only to the top; the form keeps its own focus handling.
    if (HandleAllocated()) SetWindowPos(GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    TSkyMetroForm::Dispatch(M);
    return;
  }
  // This is tested before the inherited dispatch. When EscapeCloses is false, as with a cancel
  // button and no doAllowDialogCancel, the key passes on to the base form.
  if (M.Msg == CM_DIALOGKEY && M.WParam == VK_ESCAPE && EscapeCloses()) {
    // Escape closes the dialog without a button (result 2).
    Close();
    M.Result = 1;
    return;
  }
  TSkyMetroForm::Dispatch(M);
}

// ---- mouse and links ---------------------------------------------------------------------

String TSkyMessageForm::GetAnchorAt(int X, int Y) {
  if (!FTaskDialog) return String();
  TCustomSkyMetroTaskDialog& d = *FTaskDialog;
  // The areas are tried as Paint lays them out: expanded text counts only while it is shown, and
  // content in a scroll box is left out because this form does not draw it.
  TRect footer = GetFooterRect();
  if (FFooterIcon) footer.left += 20;
  if (!d.FFooter.empty() && Inside(footer, X, Y)) return AnchorIn(d.FFooter, footer, X, Y);
  if (!d.FContent.empty() && !FContentBox && Inside(GetContentRect(), X, Y))
    return AnchorIn(d.FContent, GetContentRect(), X, Y);
  if (FExpanded && !d.FExpandedText.empty() && Inside(GetExpTextRect(), X, Y))
    return AnchorIn(d.FExpandedText, GetExpTextRect(), X, Y);
  return String();
}

String TSkyMessageForm::AnchorIn(const String& Text, const TRect& R, int X, int Y) {
  // Hit testing lays the text out but draws nothing.
  TBitmap measure(1, 1);
  TCanvas* c = measure.GetCanvas();
  // Font, line breaks and rectangle have to match those used for painting. A different font would
  // wrap the lines elsewhere, and the point would meet the wrong words.
  SetMetroFont(c);
  TMiniHtmlArgs args;
  args.HitX = X;
  args.HitY = Y;
  args.HitTestOnly = true;
  TMiniHtmlResult result;
  if (DrawMiniHtml(c, HtmlBreaks(Text), R, args, result)) return result.AnchorAtPoint;
  return String();
}

void TSkyMessageForm::LinkClicked(const String& Anchor) {
  if (Anchor.empty() || !FTaskDialog) return;
  // An assigned handler replaces the default action: it receives the address without the
  // IsOpenableAddress test, and nothing is opened here.
  if (FTaskDialog->OnDialogHyperlinkClick) FTaskDialog->OnDialogHyperlinkClick(FTaskDialog, Anchor);
  else if (IsOpenableAddress(Anchor)) OpenLink(Anchor);
}

void TSkyMessageForm::ShowLinkCursor(TControl* Over, const String& Anchor) {
  if (!Anchor.empty()) {
    // The cursor is set only on entering a link or moving to another one, not on each mouse move.
    // FAnchor keeps its value after the mouse leaves; coming back to the same link still works
    // because the cursor is crDefault by then.
    if (Over->GetCursor() == crDefault || Anchor != FAnchor) {
      FAnchor = Anchor;
      Over->SetCursor(crHandPoint);
    }
  } else if (Over->GetCursor() == crHandPoint) {
    Over->SetCursor(crDefault);
  }
}

// Only web and mail addresses; the address is handed over whole, as one
// argument, to the desktop's own opener, with no raised rights.
bool TSkyMessageForm::OpenLink(const String& Address) {
  // The test is repeated here so that it also holds for a caller that does not come through
  // LinkClicked.
  if (!IsOpenableAddress(Address)) return false;
  const auto result = reinterpret_cast<std::intptr_t>(
      ShellExecute(nullptr, u"open", Address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecute reports success by a value above 32; smaller ones are error codes, such as 2 for
  // a file not found.
  return result > 32;
}

void TSkyMessageForm::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TSkyMetroForm::MouseDown(Button, Shift, X, Y);
  // Clicks beside a link need no test, since GetAnchorAt then gives an empty string and
  // LinkClicked ignores it.
  if (FTaskDialog) LinkClicked(GetAnchorAt(X, Y));
}

void TSkyMessageForm::MouseMove(TShiftState Shift, int X, int Y) {
  ShowLinkCursor(this, GetAnchorAt(X, Y));
  TSkyMetroForm::MouseMove(Shift, X, Y);
}

// ---- timer and clicks --------------------------------------------------------------------

void TSkyMessageForm::TimerProc(TObject*) {
  if (!FTaskDialog) return;
  TCustomSkyMetroTaskDialog& d = *FTaskDialog;
  // The counter grows whether or not FAutoClose is set. The comparison below is strict: counting
  // from 0, a timeout of 250 closes on the third tick at 300, but a timeout of 300 only on the
  // fourth at 400.
  d.FAutoCloseCounter += kTimerStep;
  if (d.FOptions.Contains(doTimer) && d.OnDialogTimer) d.OnDialogTimer(&d);
  if (d.OnDialogProgress && FProgressBar) {
    // The handler gets the position by reference, and what it leaves there becomes the bar's new
    // position.
    int pos = FProgressBar->GetPosition();
    TTaskDialogProgressState state = psNormal;
    d.OnDialogProgress(&d, pos, state);
    FProgressBar->SetPosition(pos);
  }
  if (d.FAutoClose && d.FAutoCloseTimeOut > 0 && d.FAutoCloseTimeOut < d.FAutoCloseCounter) d.Close();
}

void TSkyMessageForm::ButtonClick(TObject* Sender) {
  if (!FTaskDialog || !FTaskDialog->OnDialogButtonClick) return;
  const int custom = IndexIn(FcsBtnList, Sender);
  auto* control = dynamic_cast<TControl*>(Sender);
  // Custom buttons report 100 plus their index, so the third gives 102; other controls report
  // their modal result, and a sender that is no control gives 0. FindButton turns these numbers
  // back into buttons.
  const int id = custom >= 0 ? 100 + custom : (control ? FTaskDialog->GetButtonModalResult(control) : 0);
  FTaskDialog->OnDialogButtonClick(FTaskDialog, id);
}

void TSkyMessageForm::RadioClick(TObject* Sender) {
  if (!FTaskDialog) return;
  const int index = IndexIn(FRadioList, Sender);
  if (index < 0) return;
  // The result is stored before the event, so a handler already reads the new choice; the second
  // radio button gives 201.
  FTaskDialog->FRadioButtonResult = 200 + index;
  if (FTaskDialog->OnDialogRadioClick) FTaskDialog->OnDialogRadioClick(FTaskDialog, 200 + index);
}

void TSkyMessageForm::VerifyClick(TObject*) {
  if (!FTaskDialog || !FVerificationCheck) return;
  FTaskDialog->FVerifyResult = FVerificationCheck->GetChecked();
  if (FTaskDialog->OnDialogVerifyClick) FTaskDialog->OnDialogVerifyClick(FTaskDialog, FTaskDialog->FVerifyResult);
}

void TSkyMessageForm::ExpandButtonClick(TObject*) { SetExpanded(!FExpanded); }

// The button of a modal result (common buttons) or of 100 + index (custom
// buttons and command links).
TControl* TSkyMessageForm::FindButton(int ButtonID) {
  if (!FTaskDialog) return nullptr;
  // Common buttons are searched first, so a modal result of 100 or more would hide the custom
  // button with that number. Otherwise 101 means the second custom button, and an unknown number
  // gives null.
  for (TControl* b : FcmBtnList)
    if (FTaskDialog->GetButtonModalResult(b) == ButtonID) return b;
  const int index = ButtonID - 100;
  if (index >= 0 && index < static_cast<int>(FcsBtnList.size())) return FcsBtnList[static_cast<std::size_t>(index)];
  return nullptr;
}

void TSkyMessageForm::ClickButton(int ButtonID) {
  TControl* b = FindButton(ButtonID);
  // Clicking from code respects the disabled state, and an unknown number does nothing.
  if (b && b->GetEnabled()) b->Click();
}

void TSkyMessageForm::EnableButton(int ButtonID, bool Enabled) {
  if (TControl* b = FindButton(ButtonID)) b->SetEnabled(Enabled);
}

// ---- closing and showing -----------------------------------------------------------------

void TSkyMessageForm::DoClose(TCloseAction& Action) {
  if (FTaskDialog) {
    TCustomSkyMetroTaskDialog& d = *FTaskDialog;
    bool canClose = true;
    // The event runs before the input is read back, so FInputText does not yet hold what this
    // close will fetch from the control. The reading happens even when the handler refuses to
    // close.
    if (d.OnDialogClose) d.OnDialogClose(&d, canClose);
    if (FInputEdit) d.FInputText = FInputEdit->GetText();
    else if (FInputMemo) d.FInputText = FInputMemo->GetText();
    else if (FInputDate) d.FInputText = DateToStr(FInputDate->GetDate());
    else if (FInputCombo) d.FInputText = FInputCombo->GetText();
    else if (d.FInputType == itCustom && d.FInputControl) {
      // Read back whole.
      String text;
      if (d.FOnDialogInputGetText) d.FOnDialogInputGetText(this, text);
      else text = d.FInputControl->GetText();
      d.FInputText = text;
      // The control goes back to FOldParent only if the dialog really closes; after a refusal it
      // must stay usable here. It is hidden first so that it does not appear in the old parent.
      if (canClose) {
        d.FInputControl->SetVisible(false);
        d.FInputControl->SetParent(FOldParent);
      }
    }
    // A refusal needs both steps: caNone keeps the form open, and mrNone clears the button's
    // result, which would otherwise end the modal loop.
    if (!canClose) {
      Action = caNone;
      SetModalResult(mrNone);
      return;
    }
  }
  TSkyMetroForm::DoClose(Action);
}

void TSkyMessageForm::DoShow() {
  TSkyMetroForm::DoShow();
  if (!FTaskDialog) return;
  TCustomSkyMetroTaskDialog& d = *FTaskDialog;
  TControl* focus = nullptr;
  // A default of 101 selects the second custom button. Any value below 100, -1 included, selects
  // the first custom button when there are no common ones; otherwise the common button with Tag 1
  // is taken, the last if several have it.
  const int custom = d.FDefaultButton - 100;
  if (d.FDefaultButton != -1 && custom >= 0 && custom < static_cast<int>(FcsBtnList.size()))
    focus = FcsBtnList[static_cast<std::size_t>(custom)];
  else if (d.FCommonButtons.Empty() && !FcsBtnList.empty() && d.FDefaultButton < 100)
    focus = FcsBtnList.front();
  else
    for (TControl* b : FcmBtnList)
      if (b->GetTag() == 1) focus = b;
  if (auto* w = dynamic_cast<TWinControl*>(focus); w && w->GetEnabled()) SetActiveControl(w);
  // This comes last so that an input field takes the focus from the button chosen above.
  if (TWinControl* input = d.FInputType == itCustom ? d.FInputControl : GetInputEdit()) SetActiveControl(input);
}
