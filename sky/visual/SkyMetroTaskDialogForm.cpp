// The task dialog's form: building its controls from the dialog's settings,
// the layout from top to bottom, re-measuring and expanding.
#include <algorithm>

#include "platform/classes/Resources.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/DateTimePicker.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Icon.h"
#include "platform/vcl/ScrollBox.h"
#include "platform/vcl/StdCtrls.h"
#include "sky/visual/SkyGDIPPicture.h"
#include "sky/visual/SkyGDIPPictureControl.h"
#include "sky/visual/SkyGlowButton.h"
#include "sky/visual/SkyMetroDialogParts.h"
#include "sky/visual/SkyMetroProgressBar.h"
#include "sky/visual/SkyMetroResources.h"
#include "sky/visual/SkyMetroTaskDialog.h"
#include "sky/visual/SkyMetroTaskDialogInternal.h"
#include "sky/visual/SkyMiniHtml.h"
#include "sky/visual/SkyTextContrast.h"

namespace {

using namespace skytask;

constexpr int kMetroFontSize = 10;
constexpr int kInstructionFontSize = 11;
constexpr int kIconSize = 48;
constexpr int kIconAllowance = 32;      // beside the instruction, with the spacing
constexpr int kMinButtonWidth = 60;
constexpr int kCaptionPadding = 16;     // beside a measured button caption
constexpr int kMeasureHeight = 26;      // the measuring rectangle's height
constexpr int kTextWidth = 300;         // the first measure of expanded text and footer
constexpr int kExpandButtonSize = 19;
constexpr int kDialogTimer = 100;
constexpr int kProgressHeight = 12;
constexpr int kVerifyHeight = 16;
constexpr int kFooterIconSize = 16;
constexpr int kFooterIconAllowance = 20;

// BuildTaskDialog uses the TCommonButton value as the index into the table of these, so its rows
// must keep the order of that enumeration. The name becomes the component's name, and the "&" in a
// caption marks the accelerator key.
struct TCommonButtonKind {
  const char16_t* name;
  const char16_t* caption;
  TModalResult result;
};

// In the order they are made and stand from left to right. Close is a Close
// button of its own, not a second Cancel.
constexpr TCommonButtonKind kCommon[] = {
    {u"OK", u"OK", mrOk},
    {u"Yes", u"&Ja", mrYes},
    {u"No", u"&Nein", mrNo},
    {u"Cancel", u"Abbrechen", mrCancel},
    {u"Retry", u"&Wiederholen", mrRetry},
    {u"Close", u"&Schließen", mrTaskClose},
};

// A null result means there is no built-in icon. BuildTaskDialog then loads no resource and starts
// the instruction at the left margin, without the room for an icon.
const char16_t* IconResource(TTaskDialogIcon Icon) {
  switch (Icon) {
    case tiWarning: return u"METRO_EXCLAMATION";
    case tiQuestion: return u"METRO_QUESTION";
    case tiError: return u"METRO_ERROR";
    case tiInformation: return u"METRO_INFO";
    case tiShield: return u"METRO_LOCK";
    default: return nullptr;
  }
}

const char16_t* FooterIconResource(TTaskDialogFooterIcon Icon) {
  switch (Icon) {
    case tfiWarning: return u"METRO_EXCLAMATION";
    case tfiQuestion: return u"METRO_QUESTION";
    case tfiError: return u"METRO_ERROR";
    case tfiInformation: return u"METRO_INFO";
    case tfiShield: return u"METRO_LOCK";
    default: return nullptr;
  }
}

using skydlg::ScreenHeight;
using skydlg::ScreenWidth;
using skydlg::WithoutAccel;

// Turns the requested number into a common button, with a fallback when that one isn't shown: 0
// with Yes and No gives Yes, and 2 with the same pair gives No. The fallback itself may not be
// shown either, so DefaultIndex checks the result.
int PreferredDefault(int DefaultButton, TCommonButtons shown) {
  auto has = [&](TCommonButton b) { return shown.Contains(b); };
  switch (DefaultButton) {
    case 0: return has(cbOK) ? cbOK : has(cbYes) ? cbYes : cbRetry;
    case 1: return has(cbOK) ? cbOK : cbYes;
    case 2: return has(cbCancel) ? cbCancel : cbNo;
    case 6: return has(cbYes) ? cbYes : cbOK;
    case 7: return has(cbNo) ? cbNo : cbOK;
    case 8:
    case static_cast<int>(mrTaskClose): return has(cbClose) ? cbClose : cbOK;
    case 4: return has(cbRetry) ? cbRetry : cbOK;
    default: return cbOK;
  }
}

// The common button that is the default: the one asked for, else the first
// one shown; -1 when no common button is shown.
int DefaultIndex(int DefaultButton, TCommonButtons shown) {
  const int preferred = PreferredDefault(DefaultButton, shown);
  if (shown.Contains(static_cast<TCommonButton>(preferred))) return preferred;
  // Reached when neither the request nor its fallback is shown. With 2 asked for and only Retry
  // and Close present, the preferred No is absent and the first one shown, Retry, is taken.
  for (int b = cbOK; b <= cbClose; ++b)
    if (shown.Contains(static_cast<TCommonButton>(b))) return b;
  return -1;
}

// The shown common button that backs out of the dialog, -1 when there is none
// (Escape then closes the dialog without a button).
int CancelIndex(TCommonButtons shown) {
  // The order of this list is the priority: Yes and No give No, OK and Cancel give Cancel, and OK
  // backs out only when none of the others is there.
  for (TCommonButton b : {cbCancel, cbNo, cbClose, cbOK})
    if (shown.Contains(b)) return b;
  return -1;
}

}  // namespace

TSkyMessageForm::TSkyMessageForm(TComponent* AOwner) : TSkyMetroForm(AOwner) {
  NONCLIENTMETRICS metrics{};
  if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    GetFont()->SetName(metrics.lfMessageFont.lfFaceName);
  }
  // A starting value only. SetPositions replaces it once it knows where the buttons or the
  // expanded text begin.
  FWhiteWindowHeight = GetHeight();
}

TSkyMessageForm::~TSkyMessageForm() {
  // A caller's own input control goes back where it came from.
  if (FTaskDialog && FTaskDialog->FInputType == itCustom && FTaskDialog->FInputControl &&
      FTaskDialog->FInputControl->GetParent() == this) {
    // This has to happen before the base destructor runs, because a VCL window control destroys
    // the children it still holds. The parent test above leaves alone a control that the caller
    // has already moved elsewhere.
    FTaskDialog->FInputControl->SetVisible(false);
    FTaskDialog->FInputControl->SetParent(FOldParent);
  }
}

// BuildTaskDialog makes at most one of these, by the input type. A caller's own control is not
// among them, so code that must handle it looks at FInputControl as well.
TWinControl* TSkyMessageForm::GetInputEdit() const {
  if (FInputEdit) return FInputEdit;
  if (FInputMemo) return FInputMemo;
  if (FInputCombo) return FInputCombo;
  if (FInputDate) return FInputDate;
  return nullptr;
}

// Works out margins in dialog units, a quarter of the average letter width and an eighth of the
// font height, so the layout grows with the font. With letters 7 wide and 16 high the margins are
// 14 and 16, the spacings 18 and 20, the button gap 7 and the button height 28. It must run before
// anything is measured or placed.
void TSkyMessageForm::ComputeMetrics() {
  TBitmap measure(1, 1);
  TCanvas* c = measure.GetCanvas();
  SetMetroFont(c, kMetroFontSize);
  static const Char kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE size{};
  GetTextExtentPoint32(c->GetHandle(), kLetters, 52, &size);
  const int cx = size.cx / 52, cy = size.cy;
  FHorzMargin = MulDiv(8, cx, 4);
  FVertMargin = MulDiv(8, cy, 8);
  FHorzSpacing = MulDiv(10, cx, 4);
  FVertSpacing = MulDiv(10, cy, 8);
  FButtonGap = MulDiv(4, cx, 4);
  FButtonHeight = MulDiv(14, cy, 8);
}

// Width goes in as the wrapping width and comes out as the width used; 0 going in means 1000.
// Callers therefore have to set it first. Note that Height comes before Width in the parameters.
void TSkyMessageForm::GetTextSize(TCanvas* Canvas, const String& Text, int& Height, int& Width) {
  if (Text.empty()) {
    Height = Width = 0;
    return;
  }
  // A word wider than the room breaks where the line ends (DT_EDITCONTROL),
  // as the content's mini-HTML draws it, instead of widening the dialog.
  RECT r{0, 0, Width ? Width : 1000, 100};
  DrawTextW(Canvas->GetHandle(), Text.c_str(), -1, &r,
            DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS |
                BiDiDrawFlags(0, GetBiDiMode()));
  Width = r.right;
  Height = r.bottom;
}

// The height of mini-HTML measured in R (its width the wrapping width).
int TSkyMessageForm::MeasureHtml(const String& Html, const TRect& R, int* Width) {
  // Measuring needs just a canvas with the right font, so a bitmap of one pixel is enough and the
  // form needn't be on screen.
  TBitmap measure(1, 1);
  TCanvas* c = measure.GetCanvas();
  SetMetroFont(c, kMetroFontSize);
  TMiniHtmlArgs args;
  args.MeasureOnly = true;
  args.URLColor = 0xFF0000;
  TMiniHtmlResult result;
  DrawMiniHtml(c, HtmlBreaks(Html), R, args, result);
  if (Width) *Width = result.MeasuredWidth;
  return result.MeasuredHeight;
}

// Content or expanded text: mini-HTML with links, else plain text.
int TSkyMessageForm::ContentHeightFor(const String& Text, const TRect& R, int& Width) {
  if (FTaskDialog->FOptions.Contains(doHyperlinks)) return MeasureHtml(Text, R, &Width);
  TBitmap measure(1, 1);
  TCanvas* c = measure.GetCanvas();
  SetMetroFont(c, kMetroFontSize);
  // The width of R goes in as the wrapping width and comes back as the width used; its height
  // plays no part here. The font must be the one the text is drawn with, or the room kept for it
  // would not fit.
  int h = 0, w = R.Width();
  GetTextSize(c, PlainBreaks(Text), h, w);
  Width = w;
  return h;
}

void TSkyMessageForm::LoadExpandGlyphs(bool Expanded) {
  if (!FExpandButton) return;
  // The picture shows what a click will do, so the expanded state takes the collapse set and the
  // collapsed state the expand set. Both lists follow the order of the targets: normal, hot, down.
  const char16_t* names[3] = {u"METRO_COLP", u"METRO_COLPHOT", u"METRO_COLPDOWN"};
  const char16_t* collapsed[3] = {u"METRO_EXP", u"METRO_EXPHOT", u"METRO_EXPDOWN"};
  TBitmap* targets[3] = {FExpandButton->GetPicture(), FExpandButton->GetPictureHot(), FExpandButton->GetPictureDown()};
  for (int i = 0; i < 3; ++i) {
    const auto data = FindResourceData(MainInstance(), RT_BITMAP, Expanded ? names[i] : collapsed[i]);
    // A missing resource leaves the picture the button already has.
    if (data.empty()) continue;
    TBitmap b;
    TMemoryStream s;
    s.Write(data.data(), static_cast<Integer>(data.size()));
    s.SetPosition(0);
    b.LoadFromStream(&s);
    b.SetTransparentColor(0xFF00FF);
    b.SetTransparent(true);
    targets[i]->Assign(&b);
  }
  // Needed because assigning the hot and down pictures doesn't repaint the button.
  FExpandButton->Invalidate();
}

// Builds a form ready to show, or returns null without a dialog. The form belongs to the dialog's
// owner when that is a form, and otherwise to Application. All settings that BuildTaskDialog reads
// from the form, such as footer colour and minimum width, have to be copied before that call.
TSkyMessageForm* CreateMetroMessageForm(TCustomSkyMetroTaskDialog* TaskDialog) {
  if (!TaskDialog) return nullptr;
  MetroResourcesRegistered();
  auto* ownerForm = dynamic_cast<TCustomForm*>(TaskDialog->GetOwner());
  TComponent* owner = (TaskDialog->GetApplicationIsParent() || !ownerForm) ? static_cast<TComponent*>(Application)
                                                                            : ownerForm;
  auto* form = CreateComponent<TSkyMessageForm>(owner);
  try {
    // The order matters: the shared tones are filled in first, because a dialog without tones of
    // its own takes them over in the next line. The dialog keeps them afterwards.
    if (IsEmptyColorTones(MetroFormTones())) InitDefaultColorTones(MetroFormTones());
    if (IsEmptyColorTones(TaskDialog->GetColorTones())) TaskDialog->SetColorTones(MetroFormTones());
    form->SetBorderIcons(TBorderIcons{});
    form->SetBorderStyle(bsNone);
    form->SetNoResize(true);
    TTaskDialogOptions options = TaskDialog->GetOptions();
    if (options.Contains(doAllowMinimize)) form->SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize});
    if (TaskDialog->GetCommonButtons().Contains(cbCancel)) {
      // A Cancel button implies that the dialog may be cancelled. The local copy is changed along
      // with the dialog's option, because the test below for the system menu reads the copy.
      options.Include(doAllowDialogCancel);
      TaskDialog->SetOptions(options);
    }
    if (options.Contains(doAllowDialogCancel)) {
      TBorderIcons icons = form->GetBorderIcons();
      icons.Include(biSystemMenu);
      form->SetBorderIcons(icons);
    }
    // A dialog of a form that stays on top must do so as well, or it could open hidden behind its
    // owner.
    if (TaskDialog->GetAlwaysOnTop() ||
        (!TaskDialog->GetApplicationIsParent() && ownerForm && ownerForm->GetFormStyle() == fsStayOnTop))
      form->SetFormStyle(fsStayOnTop);
    form->SetKeyPreview(true);
    form->SetColorTones(TaskDialog->GetColorTones());
    form->FFooterColor = TaskDialog->GetFooterColor();
    form->FFooterLineColor = TaskDialog->GetFooterLineColor();
    form->FMinFormWidth = TaskDialog->GetMinFormWidth();
    form->BuildTaskDialog(TaskDialog);
  } catch (...) {
    // Deleting the half-built form also frees the controls it owns so far; the caller then gets
    // the exception and no form.
    delete form;
    throw;
  }
  return form;
}

// Works in two stages. It first creates the controls and collects the width each part asks for,
// then fixes the client width and leaves the vertical placing to SetPositions. Text wraps by the
// width, so no height is final before that. The y kept here is provisional for most controls.
void TSkyMessageForm::BuildTaskDialog(TCustomSkyMetroTaskDialog* TaskDialog) {
  if (!TaskDialog) return;
  FTaskDialog = TaskDialog;
  TCustomSkyMetroTaskDialog& d = *TaskDialog;
  OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  ComputeMetrics();
  TBitmap measureBitmap(1, 1);
  TCanvas* c = measureBitmap.GetCanvas();
  SetMetroFont(c, kMetroFontSize);
  const TColorTones& tones = d.FColorTones;

  String caption = d.FTitle;
  if (caption.empty() && Application) {
    // Without a title the program's file name stands in, cut at its last dot: "My.Tool.exe" gives
    // "My.Tool".
    caption = ExtractFileName(Application->GetExeName());
    const std::size_t dot = caption.rfind(u'.');
    if (dot != String::npos) caption.erase(dot);
  }
  SetText(caption);
  int W = 0;
  if (!caption.empty()) {
    int h = 0, w = 0;
    GetTextSize(c, caption, h, w);
    W = w + 50;
  }
  int y = FVertMargin + 20;
  FHorzParaMargin = FHorzMargin;
  const TCommonButtons shown = d.FCommonButtons;
  const int defaultIndex = DefaultIndex(d.FDefaultButton, shown);
  const int cancelIndex = CancelIndex(shown);
  const bool noDefault = d.FDefaultButton == -1;

  // Common buttons, each measured with this dialog's own button font.
  int commonW = 0;
  for (int b = cbOK; b <= cbClose; ++b) {
    if (!shown.Contains(static_cast<TCommonButton>(b))) continue;
    const TCommonButtonKind& kind = kCommon[b];
    TControl* button = d.CreateButton(this);
    FcmBtnList.push_back(button);
    if (auto* g = dynamic_cast<TSkyCustomGlowButton*>(button)) g->SetColorTones(tones);
    button->SetName(kind.name);
    button->SetParent(this);
    d.SetButtonCaption(button, kind.caption);
    d.SetButtonModalResult(button, kind.result);
    // The tag marks the default button even when the setting -1 keeps it from answering Enter.
    button->SetTag(b == defaultIndex ? 1 : 0);
    if (b == cancelIndex) {
      d.SetButtonCancel(button, true);
      FCancelButton = button;
    }
    if (!noDefault && b == defaultIndex) {
      d.SetButtonDefault(button, true);
      if (auto* w = dynamic_cast<TWinControl*>(button)) w->SetTabOrder(0);
    }
    c->SetFont(button->GetFont());
    // The accelerator mark is taken out so that it adds no width. A caption 62 wide gives 78,
    // while one 14 wide gives 30 and is raised to the minimum of 60. The sum below counts a gap
    // after each button, the last included.
    const int width = std::max(kMinButtonWidth, c->TextWidth(WithoutAccel(kind.caption)) + kCaptionPadding);
    button->SetBounds(0, 0, width, FButtonHeight);
    commonW += width + FButtonGap;
    button->OnClick = [this](TObject* s) { ButtonClick(s); };
    // Every button can be reached from the keyboard.
    if (auto* w = dynamic_cast<TWinControl*>(button)) w->SetTabStop(true);
  }
  SetMetroFont(c, kMetroFontSize);

  // Custom buttons or command links.
  FcsBtnList.clear();
  int customW = 0;
  const bool commandLinks = d.FOptions.Contains(doCommandLinks);
  if (commandLinks) {
    TFont heading, normal;
    heading.Assign(c->GetFont());
    heading.SetSize(kInstructionFontSize);
    heading.SetStyle(TFontStyles{fsBold});
    normal.Assign(c->GetFont());
    heading.SetColor(tones.Selected.BrushColor);
    normal.SetColor(tones.Selected.BrushColor);
    int maxW = 0;
    std::vector<int> heights;
    // All captions are measured before any link is made, because each link gets the width of the
    // widest one. The heights are kept by index for the second loop.
    for (int i = 0; i < d.FCustomButtons->GetCount(); ++i) {
      int w = 0, h = 0;
      GetMultiLineTextSize(c, (*d.FCustomButtons)[i], &heading, &normal, 0, w, h, true);
      maxW = std::max(maxW, w + 26);
      heights.push_back(h);
    }
    const bool noIcon = d.FOptions.Contains(doCommandLinksNoIcon);
    W = std::max(W, noIcon ? maxW + FHorzMargin : maxW + 2 * FHorzMargin + FHorzSpacing + kIconAllowance);
    for (int i = 0; i < d.FCustomButtons->GetCount(); ++i) {
      auto* link = CreateComponent<TTaskDialogButton>(this);
      link->SetName(u"Button" + IntToStr(i));
      link->SetParent(this);
      link->SetCaption((*d.FCustomButtons)[i]);
      link->SetFont(&normal);
      link->SetHeadingFont(&heading);
      // Links and custom buttons share this numbering: the result minus 100 is the index in the
      // custom button list.
      link->SetModalResult(100 + i);
      link->SetBorderColorDown(tones.Selected.BrushColor);
      link->SetBorderColorHot(tones.Selected.BrushColor);
      c->SetFont(&normal);
      // The tallest of three demands wins. With a text height of 16, a button height of 28 and a
      // measured caption of 18, the link is 36 high; a caption measured at 55 makes it 55.
      link->SetBounds(0, 0, std::max(maxW, kMinButtonWidth),
                      std::max({c->TextHeight(u"gh") + 20, FButtonHeight, heights[static_cast<std::size_t>(i)]}));
      if (!noIcon) link->GetGDIPPicture()->LoadFromResourceName(MainInstance(), u"METRO_ARROW");
      link->SetBackColor(tones.Background.BrushColor);
      link->SetTabStop(true);
      link->OnClick = [this](TObject* s) { ButtonClick(s); };
      FcsBtnList.push_back(link);
    }
    SetMetroFont(c, kMetroFontSize);
  } else {
    // With no common button shown and a default below 1, the first custom button answers Enter.
    // Otherwise the number is compared with the results 100, 101 and so on, so 101 picks the
    // second button.
    const int customDefault = (shown.Empty() && d.FDefaultButton < 1) ? 100 : d.FDefaultButton;
    for (int i = 0; i < d.FCustomButtons->GetCount(); ++i) {
      const String text = (*d.FCustomButtons)[i];
      TControl* button = d.CreateButton(this);
      FcsBtnList.push_back(button);
      if (auto* g = dynamic_cast<TSkyCustomGlowButton*>(button)) g->SetColorTones(tones);
      button->SetName(u"CSButton" + IntToStr(i));
      button->SetParent(this);
      d.SetButtonModalResult(button, 100 + i);
      d.SetButtonDefault(button, 100 + i == customDefault);
      d.SetButtonCaption(button, text);
      c->SetFont(button->GetFont());
      const int width = std::max(kMinButtonWidth, c->TextWidth(WithoutAccel(text)) + kCaptionPadding);
      button->SetBounds(0, 0, width, FButtonHeight);
      button->OnClick = [this](TObject* s) { ButtonClick(s); };
      customW += width + FButtonGap;
      if (auto* w = dynamic_cast<TWinControl*>(button)) w->SetTabStop(true);
    }
    SetMetroFont(c, kMetroFontSize);
  }

  // Without any button: one OK that answers Enter and Escape.
  if (FcmBtnList.empty() && FcsBtnList.empty()) {
    TControl* button = d.CreateButton(this);
    FcmBtnList.push_back(button);
    if (auto* g = dynamic_cast<TSkyCustomGlowButton*>(button)) g->SetColorTones(tones);
    button->SetName(u"OK");
    button->SetParent(this);
    d.SetButtonCaption(button, u"OK");
    d.SetButtonModalResult(button, mrOk);
    d.SetButtonDefault(button, true);
    d.SetButtonCancel(button, true);
    FCancelButton = button;
    c->SetFont(button->GetFont());
    const int width = std::max(kMinButtonWidth, c->TextWidth(u"OK") + kCaptionPadding);
    button->SetBounds(0, 0, width, FButtonHeight);
    button->SetTag(1);
    if (auto* w = dynamic_cast<TWinControl*>(button)) w->SetTabStop(true);
    commonW += width + FButtonGap;
    SetMetroFont(c, kMetroFontSize);
  }

  // Instruction.
  const char16_t* iconRes = IconResource(d.FIcon);
  SetMetroFont(c, kInstructionFontSize, true);
  // The instruction wraps at half the screen, so 960 on a screen 1920 wide. The font, size 11 and
  // bold, and the ignored "&" must match the label made below, or the label would be too small for
  // its text.
  RECT ir{0, 0, ScreenWidth() / 2, 0};
  DrawTextW(c->GetHandle(), d.FInstruction.c_str(), -1, &ir,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | BiDiDrawFlags(0, GetBiDiMode()));
  const int iw = ir.right - ir.left, ih = ir.bottom - ir.top;
  SetMetroFont(c, kMetroFontSize);
  const int instrW = iw + (iconRes ? FHorzSpacing + kIconAllowance : 0);

  if (iconRes || !d.FCustomIcon->GetEmpty()) {
    FIcon = CreateComponent<TSkyGDIPPicture>(this);
    FIcon->SetName(u"Image");
    FIcon->SetParent(this);
    if (iconRes) FIcon->GetPicture()->LoadFromResourceName(MainInstance(), iconRes);
    FIcon->SetBounds(FHorzMargin, y, kIconSize, kIconSize);
  }

  Message = CreateComponent<TLabel>(this);
  Message->SetName(u"Instr");
  Message->SetParent(this);
  Message->SetAutoSize(false);
  Message->SetWordWrap(true);
  Message->SetCaption(d.FInstruction);
  Message->GetFont()->SetName(GetDefaultUIFontName());
  Message->GetFont()->SetSize(kInstructionFontSize);
  // The heading's tone may be too light to read on the dialog's background.
  Message->GetFont()->SetColor(ReadableTextColor(tones.Hover.BrushColor, tones.Background.BrushColor));
  Message->GetFont()->SetStyle(TFontStyles{fsBold});
  Message->SetShowAccelChar(false);
  Message->SetBiDiMode(GetBiDiMode());
  // The icon's room shifts the text to the right: with a margin of 14 and a spacing of 18 it
  // starts at 14 + 18 + 32 = 64. The input control, the radio buttons and the command links beside
  // an icon take their left edge from this value.
  int x = FHorzMargin + (iconRes ? FHorzSpacing + kIconAllowance : 0);
  const int inputX = x;
  Message->SetBounds(x, y, std::max(1, iw), std::max(1, ih));
  y += Message->GetHeight() + FVertSpacing;
  FHorzParaMargin = x;

  // One timer serves the elapsed time, the automatic closing and the progress bar, so any of the
  // three creates it.
  if (d.FOptions.Contains(doTimer) || d.FAutoClose || d.FOptions.Contains(doProgressBar)) {
    FTimer = CreateComponent<TTimer>(this);
    FTimer->SetInterval(kDialogTimer);
    FTimer->SetOnTimer([this](TObject* s) { TimerProc(s); });
    FTimer->SetEnabled(true);
  }

  if (d.FOptions.Contains(doProgressBar)) {
    FProgressBar = CreateComponent<TSkyMetroProgressBar>(this);
    FProgressBar->SetName(u"ProgressBar");
    FProgressBar->SetColorTones(tones);
    FProgressBar->SetParent(this);
    FProgressBar->SetBounds(FHorzMargin, y, std::max(1, GetClientWidth() - 2 * FHorzMargin), kProgressHeight);
    FProgressBar->SetMin(d.FProgressBarMin);
    FProgressBar->SetMax(d.FProgressBarMax);
    FProgressBar->SetPosition(0);
  }

  if (d.FRadioButtons->GetCount() > 0) {
    d.FRadioButtonResult = d.FOptions.Contains(doNoDefaultRadioButton) ? 0 : d.FDefaultRadioButton;
    for (int i = 0; i < d.FRadioButtons->GetCount(); ++i) {
      TControl* radio = d.CreateRadioButton(this);
      FRadioList.push_back(radio);
      d.InitRadioButton(this, radio, i, [this](TObject* s) { RadioClick(s); });
      radio->SetBounds(0, 0, std::max(1, iw), std::max(1, ih));
      const int left = FHorzParaMargin + FHorzMargin;
      radio->SetBounds(left, y, std::max(1, GetWidth() - left - 4), radio->GetHeight());
      c->SetFont(radio->GetFont());
      W = std::max(W, left + c->TextWidth((*d.FRadioButtons)[i]) + FHorzMargin + 20);
      SetMetroFont(c, kMetroFontSize);
      d.SetRadioButtonCaption(radio, (*d.FRadioButtons)[i]);
      bool checked = false;
      // Radio buttons are numbered from 200, so a default of 201 checks the second. With a default
      // of 0 or less the first is checked, unless the option asks for none.
      if (!d.FOptions.Contains(doNoDefaultRadioButton))
        checked = d.FDefaultRadioButton > 0 ? 200 + i == d.FDefaultRadioButton : i == 0;
      d.SetRadioButtonChecked(radio, checked);
    }
  }

  if (!d.FExpandedText.empty()) {
    // Only the width matters here. It feeds the client width further down; SetPositions later
    // resets it and measures again with the real width.
    ContentHeightFor(d.FExpandedText, Rect(FHorzMargin, y, kTextWidth, y + kMeasureHeight), FExpTextXSize);
    FExpandButton = CreateComponent<TTaskDialogButton>(this);
    FExpandButton->SetName(u"ExpandButton");
    FExpandButton->SetParent(this);
    FExpandButton->SetCaption(String());
    FExpandButton->SetModalResult(mrNone);
    FExpandButton->SetBounds(0, 0, kExpandButtonSize, kExpandButtonSize);
    FExpandButton->SetTabStop(true);
    FExpandButton->OnClick = [this](TObject* s) { ExpandButtonClick(s); };
    LoadExpandGlyphs(true);
    if (!shown.Empty()) FExpandButton->SetBackColor(0xF0F0F0);
  }

  int verifyW = 0;
  if (!d.FVerificationText.empty()) {
    FVerificationCheck = CreateComponent<TCheckBox>(this);
    FVerificationCheck->SetName(u"Verification");
    FVerificationCheck->SetParent(this);
    FVerificationCheck->SetBiDiMode(GetBiDiMode());
    FVerificationCheck->SetCaption(d.FVerificationText);
    FVerificationCheck->SetColor(FFooterColor);
    const int captionW = c->TextWidth(d.FVerificationText);
    FVerificationCheck->SetBounds(FHorzMargin, y, 2 * FVertSpacing + captionW, kVerifyHeight);
    FVerificationCheck->OnClick = [this](TObject* s) { VerifyClick(s); };
    if (d.FOptions.Contains(doVerifyChecked)) FVerificationCheck->SetChecked(true);
    verifyW = 2 * FVertSpacing + captionW;
    W = std::max(W, FHorzMargin + captionW);
  }

  if (!d.FFooter.empty()) {
    MeasureHtml(d.FFooter, Rect(FHorzMargin, y, kTextWidth, y + kMeasureHeight), &FFooterXSize);
    if (const char16_t* res = FooterIconResource(d.FFooterIcon)) {
      FFooterIcon = CreateComponent<TSkyGDIPPicture>(this);
      FFooterIcon->SetName(u"FooterImage");
      FFooterIcon->SetVisible(false);
      FFooterIcon->SetParent(this);
      FFooterIcon->SetBounds(FHorzMargin, y, kFooterIconSize, kFooterIconSize);
      FFooterIconID = res;
    }
  }

  int buttonsW = commonW + customW + verifyW;
  // The wider of the two captions is counted, so the form has room for either one when the user
  // switches between them.
  if (!d.FExpandedText.empty() && FExpandButton)
    buttonsW += std::max(c->TextWidth(d.FCollapsControlText), c->TextWidth(d.FExpandControlText)) +
                FExpandButton->GetWidth() + 2 * FHorzSpacing;

  // The input is placed at y + 20 below, so this cancels that offset when there is no content.
  // SetPositions moves the input only when there is content; without it, the top set here stays.
  if (d.FContent.empty()) y -= 20;

  const auto placeInput = [&](TWinControl* control, int height) {
    control->SetParent(this);
    control->SetTabStop(true);
    control->SetBounds(inputX, y + 20, std::max(1, GetClientWidth() - inputX), height);
  };
  switch (d.FInputType) {
    case itEdit:
      FInputEdit = CreateComponent<TEdit>(this);
      FInputEdit->SetText(d.FInputText);
      placeInput(FInputEdit, 20);
      break;
    case itMemo:
      FInputMemo = CreateComponent<TMemo>(this);
      // Enter is left to the dialog's default button instead of starting a new line in the memo.
      FInputMemo->SetWantReturns(false);
      FInputMemo->SetText(d.FInputText);
      placeInput(FInputMemo, 60);
      break;
    case itComboEdit:
    case itComboList:
      FInputCombo = CreateComponent<TComboBox>(this);
      // The combo box gets its parent before the items are filled in, because a VCL combo box
      // keeps its list in its window and needs a parent to create one.
      placeInput(FInputCombo, 20);
      FInputCombo->SetDropDownCount(d.FInputDropDownCount);
      FInputCombo->GetItems()->Assign(d.FInputItems.get());
      if (d.FInputType == itComboList) {
        FInputCombo->SetStyle(csDropDownList);
        // A text that isn't in the list gives -1, which leaves nothing selected.
        FInputCombo->SetItemIndex(d.FInputItems->IndexOf(d.FInputText));
      } else {
        FInputCombo->SetText(d.FInputText);
      }
      break;
    case itDate: {
      // The input text in the short date format gives the first date; today's without one.
      FInputDate = CreateComponent<TDateTimePicker>(this);
      FInputDate->SetName(u"InputDate");
      TDateTime date;
      if (TryStrToDate(d.FInputText, date)) FInputDate->SetDate(date);
      placeInput(FInputDate, 21);
      break;
    }
    case itCustom:
      if (TWinControl* control = d.FInputControl) {
        // Remembered so that the destructor can hand the control back.
        FOldParent = control->GetParent();
        control->SetParent(this);
        control->SetVisible(true);
        if (d.FOnDialogInputSetText) d.FOnDialogInputSetText(&d, d.FInputText);
        else control->SetText(d.FInputText);
        control->SetLeft(inputX);
        control->SetTop(y + 20);
        if (inputX + control->GetWidth() > GetWidth()) W = std::max(W, control->GetWidth() + 2 * inputX);
      }
      break;
    default: break;
  }

  // The widest demand decides, and the next line then limits it to the screen. The progress bar
  // and the input were made before this width was known, so they are resized just after.
  int clientW = std::max({FMinFormWidth, W, 2 * FHorzMargin + FExpTextXSize,
                          2 * FHorzMargin + std::max({instrW, buttonsW, FFooterXSize})});
  clientW = std::min(clientW, ScreenWidth() - 2 * GetSystemMetrics(SM_CYEDGE));
  SetClientWidth(clientW);
  if (d.FInputType == itCustom && d.FInputControl && clientW - inputX < d.FInputControl->GetWidth())
    d.FInputControl->SetWidth(clientW - inputX);
  if (GetInputEdit()) GetInputEdit()->SetWidth(std::max(1, clientW - inputX - FHorzMargin));
  if (FProgressBar) FProgressBar->SetWidth(std::max(1, clientW - 2 * FHorzMargin));

  SetPositions();
  // Expanding adds height, so it comes before the check against the work area, and the centring
  // comes last because it needs the final size. The lower bound of 0 keeps the top left corner on
  // the screen when the form is larger than the work area.
  if (!d.FExpandedText.empty()) SetExpanded(d.FOptions.Contains(doExpandedDefault));
  FitContentToWorkArea();
  const TRect work = skydlg::WorkArea();
  SetLeft(work.left + std::max(0, (work.Width() - GetWidth()) / 2));
  SetTop(work.top + std::max(0, (work.Height() - GetHeight()) / 2));
}

void TSkyMessageForm::FitContentToWorkArea() {
  // The scroll box is made once; after that this returns at once.
  if (!FTaskDialog || FTaskDialog->FContent.empty() || FContentBox) return;
  // The height the layout asks for (the window may have been cut to the screen).
  const int excess = FLaidOutClientHeight + (GetHeight() - GetClientHeight()) - skydlg::WorkArea().Height();
  if (excess <= 0) return;
  // The content gives up what the form is too tall, keeping a few lines.
  FContentLimit = std::max(3 * kMeasureHeight, FContentYSize - excess);
  // The new limit takes effect only through SetPositions, so this must run before the content
  // rectangle is read.
  SetPositions();
  const TRect r = GetContentRect();
  FContentBox = CreateComponent<TScrollBox>(this);
  FContentBox->SetName(u"ContentBox");
  FContentBox->SetBorderStyle(bsNone);
  FContentBox->SetParent(this);
  FContentBox->SetBounds(r.left, r.top, r.Width(), r.Height());
  auto* view = CreateComponent<TPaintBox>(FContentBox);
  view->SetName(u"Content");
  view->SetParent(FContentBox);
  // The scroll bar's width is taken off first, so the text wraps beside the bar. The view gets the
  // full text height and the box the limited one, and that difference is what scrolls.
  const int w = std::max(1, r.Width() - GetSystemMetrics(SM_CXVSCROLL));
  int measured = 0;
  const int h = ContentHeightFor(FTaskDialog->FContent, Rect(0, 0, w, kMeasureHeight), measured);
  view->SetBounds(0, 0, w, std::max(1, h));
  view->OnPaint = [this, view](TObject*) {
    if (FTaskDialog) DrawDialogText(view->GetCanvas(), FTaskDialog->FContent, view->GetClientRect());
  };
  // Links of the scrolled content answer the mouse as they do on the form.
  view->OnMouseDown = [this, view](TObject*, TMouseButton, TShiftState, int X, int Y) {
    if (FTaskDialog) LinkClicked(AnchorIn(FTaskDialog->FContent, view->GetClientRect(), X, Y));
  };
  view->OnMouseMove = [this, view](TObject*, TShiftState, int X, int Y) {
    if (FTaskDialog) ShowLinkCursor(view, AnchorIn(FTaskDialog->FContent, view->GetClientRect(), X, Y));
  };
}

// Places everything from top to bottom, with y as the next free line, and can be called again
// after any change. It measures the texts at the current width, may widen the form, and ends by
// setting the client height and FWhiteWindowHeight, where the upper area ends.
void TSkyMessageForm::SetPositions() {
  if (!FTaskDialog) return;
  TCustomSkyMetroTaskDialog& d = *FTaskDialog;
  int y = FVertMargin + 20;
  Message->SetTransparent(true);
  if (!Message->GetCaption().empty()) {
    Message->SetVisible(true);
    y += Message->GetHeight() + FVertSpacing;
  } else {
    Message->SetVisible(false);
  }
  const bool commandLinks = d.FOptions.Contains(doCommandLinks);
  const bool instruction = !d.FInstruction.empty();
  TWinControl* input = d.FInputType == itCustom ? d.FInputControl : GetInputEdit();

  if (!d.FContent.empty()) {
    TRect cr = GetContentRect();
    const int h = ContentHeightFor(d.FContent, Rect(cr.left, y, cr.right, y + kMeasureHeight), FContentXSize);
    // The limit is 0 until FitContentToWorkArea sets it, and then the content keeps its full
    // height.
    FContentYSize = FContentLimit > 0 ? std::min(h, FContentLimit) : h;
    if (cr.Width() < FContentXSize) SetClientWidth(GetClientWidth() + FContentXSize - cr.Width());
    int used = FContentYSize;
    // Without an instruction the icon stands beside the content, so a short text still takes the
    // icon's height and the next control doesn't run into it.
    if (HasIcon() && !instruction) used = std::max(used, FIcon->GetHeight());
    y += used + FVertSpacing;
    if (input) input->SetTop(y - 10);
  } else {
    if (d.FRadioButtons->GetCount() == 0 && !commandLinks) y += FVertSpacing;
    if (HasIcon() && !instruction) y += FVertSpacing + FVertMargin;
  }

  // Each step is larger than the height BuildTaskDialog gave the control, to leave space under it:
  // 36 for an edit of 20, 70 for a memo of 60.
  switch (d.FInputType) {
    case itEdit:
    case itComboEdit:
    case itComboList:
    case itDate: y += 36; break;
    case itMemo: y += 70; break;
    case itCustom: y += d.FInputControl ? d.FInputControl->GetHeight() + 16 : 36; break;
    default: break;
  }

  if (FProgressBar) {
    // The bar spans the full width, icon column included, so it must start below the icon.
    if (HasIcon()) y = std::max(y, FIcon->GetTop() + FIcon->GetHeight() + 3);
    FProgressBar->SetTop(y);
    y += FProgressBar->GetHeight() + FVertSpacing;
  }

  if (!FRadioList.empty()) {
    for (TControl* radio : FRadioList) {
      radio->SetTop(y);
      radio->SetWidth(std::max(1, GetClientWidth() - radio->GetLeft() - FHorzMargin));
      y += radio->GetHeight() + 4;
    }
    // The last radio button's gap of 4 is replaced by the normal spacing. Two buttons 18 high from
    // y 100 bring y to 144, and with a spacing of 20 it becomes 160, 20 below the second one's end
    // at 140.
    y += FVertSpacing - 4;
  }

  FExpTextXSize = FExpTextYSize = 0;
  FExpTextTop = 0;
  if (!d.FExpandedText.empty() && FExpanded) {
    // Set before GetExpTextRect is asked, since that rectangle starts from it. It stays 0 while
    // collapsed, and the last line of this method uses that as its test.
    FExpTextTop = y;
    const TRect er = GetExpTextRect();
    FExpTextYSize = ContentHeightFor(d.FExpandedText, Rect(er.left, y, er.right, y + kMeasureHeight), FExpTextXSize);
    y += FExpTextYSize + FVertSpacing;
  }

  int customW = 0;
  if (commandLinks) {
    for (TControl* link : FcsBtnList) {
      if (HasIcon()) link->SetLeft(FHorzParaMargin);
      else link->SetLeft(FHorzMargin);
      link->SetTop(y);
      link->SetWidth(std::max(1, GetClientWidth() - link->GetLeft() - FHorzMargin));
      y += link->GetHeight() + 2;
    }
    FWhiteWindowHeight = y;
    y += FVertSpacing;
  } else if (!FcsBtnList.empty()) {
    for (TControl* b : FcsBtnList) customW += b->GetWidth();
    // Here the gaps are counted only between buttons, unlike the sums in BuildTaskDialog: three
    // buttons of 60 with a gap of 7 make 194.
    customW += (static_cast<int>(FcsBtnList.size()) - 1) * FButtonGap;
  }
  int commonW = 0;
  if (!FcmBtnList.empty()) {
    for (TControl* b : FcmBtnList) commonW += b->GetWidth();
    commonW += (static_cast<int>(FcmBtnList.size()) - 1) * FButtonGap;
  }

  // The button row; a row wider than the form widens it (up to the screen),
  // and what still does not fit wraps onto a further row.
  const int rowNeed = customW + commonW + FHorzSpacing + 4 +
                      (FExpandButton ? FVertMargin + FExpandButton->GetWidth() + FHorzSpacing : 0);
  if (rowNeed > GetClientWidth())
    SetClientWidth(std::min(rowNeed, ScreenWidth() - 2 * GetSystemMetrics(SM_CYEDGE)));

  const int rowTop = y;
  int rowH = 0;
  if (FExpandButton) {
    FExpandButton->SetTop(y);
    FExpandButton->SetLeft(FVertMargin);
    rowH = FExpandButton->GetHeight();
  }
  if (FVerificationCheck) {
    FVerificationCheck->SetWidth(2 * FVertSpacing + FVerificationCheck->GetWidth() - FVertSpacing);
    FVerificationCheck->SetTop(y + rowH + 4);
    FVerificationCheck->SetLeft(FVertMargin + 3);
  }
  std::vector<TControl*> row;
  if (!commandLinks) row.insert(row.end(), FcsBtnList.begin(), FcsBtnList.end());
  row.insert(row.end(), FcmBtnList.begin(), FcmBtnList.end());
  // The row is aligned to the right. Two buttons of 60 with a gap of 7 in a form 400 wide start at
  // 400 - 127 - 18 - 4 = 251. If that falls short of the left limit, the row starts at the limit
  // and may wrap.
  int x = GetClientWidth() - customW - commonW - FHorzSpacing - 4;
  const int leftLimit = FExpandButton ? FExpandButton->GetLeft() + FExpandButton->GetWidth() + FHorzSpacing : 4;
  if (x < leftLimit) x = leftLimit;
  int lineTop = y;
  bool firstCustom = true, firstCommon = true;
  for (TControl* b : row) {
    // The second condition keeps a button wider than the form on the line it would start, instead
    // of moving it down and leaving an empty line behind.
    if (x + b->GetWidth() > GetClientWidth() - 4 && x > leftLimit) {
      lineTop += rowH + FButtonGap;
      x = leftLimit;
    }
    b->SetTop(lineTop);
    b->SetLeft(x);
    x += b->GetWidth() + FButtonGap;
    rowH = std::max(rowH, b->GetHeight());
    const bool isCustom = std::find(FcsBtnList.begin(), FcsBtnList.end(), b) != FcsBtnList.end();
    if (isCustom && firstCustom) {
      // Custom buttons come first in the row, so when both kinds are there, the first common
      // button sets the final value below.
      FWhiteWindowHeight = b->GetTop();
      firstCustom = false;
    } else if (!isCustom && firstCommon) {
      FWhiteWindowHeight = b->GetTop();
      firstCommon = false;
    }
  }
  // From here on this is the height of all rows together. Two rows of 28 with a gap of 7 give 35 +
  // 28 = 63.
  rowH += lineTop - rowTop;

  int H = rowTop;
  if (FVerificationCheck) {
    H += !FcmBtnList.empty() ? rowH : FVerificationCheck->GetHeight();
    if (!d.FExpandedText.empty()) H += FVertSpacing;
    y += std::max(FVerificationCheck->GetHeight() + FVertSpacing, rowH + FVertSpacing);
    // The check box stands below the expand button and may reach lower than the button row, so the
    // form must at least contain it.
    H = std::max(H, FVerificationCheck->GetTop() + FVerificationCheck->GetHeight());
  } else {
    H += rowH;
    if (rowH > 0) y += rowH + FVertSpacing;
  }

  if (!d.FFooter.empty()) {
    const int left = FHorzMargin + (FFooterIcon ? kFooterIconAllowance : 0);
    FFooterYSize = MeasureHtml(d.FFooter, Rect(left, y, GetWidth() - FHorzMargin, y + 100), &FFooterXSize);
    if (FFooterIcon) {
      FFooterIcon->SetTop(y);
      // A footer of one short line still has to be as high as its icon needs.
      FFooterYSize = std::max(FFooterYSize, kFooterIconAllowance);
    }
    H += FFooterYSize + FVertSpacing;
  }
  FLaidOutClientHeight = H + FVertMargin;
  SetClientHeight(FLaidOutClientHeight);

  const bool noButtons = d.FCommonButtons.Empty() && (commandLinks || d.FCustomButtons->GetCount() == 0);
  // These two come last on purpose, since they override what the button row set: without buttons
  // the upper area fills the form, and expanded text shown as a footer ends it at that text's top.
  if (noButtons && FcmBtnList.empty()) FWhiteWindowHeight = GetHeight();
  if (FExpTextTop > 0 && d.FOptions.Contains(doExpandedFooter)) FWhiteWindowHeight = FExpTextTop;
}

// Repeats the width calculation of BuildTaskDialog for the controls that already exist, after the
// dialog's texts have changed, and lets SetPositions do the rest. It creates no controls, so the
// radio button list must still have an entry for each radio button made earlier.
void TSkyMessageForm::UpdateDialog() {
  if (!FTaskDialog) return;
  TCustomSkyMetroTaskDialog& d = *FTaskDialog;
  TBitmap measureBitmap(1, 1);
  TCanvas* c = measureBitmap.GetCanvas();
  SetMetroFont(c, kMetroFontSize);
  int W = 0;
  if (!GetText().empty()) {
    int h = 0, w = 0;
    GetTextSize(c, GetText(), h, w);
    W = w + 50;
  }
  int commonW = 0, customW = 0;
  for (TControl* b : FcmBtnList) commonW += b->GetWidth() + FButtonGap;
  if (!d.FOptions.Contains(doCommandLinks))
    for (TControl* b : FcsBtnList) customW += b->GetWidth() + FButtonGap;
  SetMetroFont(c, kInstructionFontSize, true);
  RECT ir{0, 0, ScreenWidth() / 2, 0};
  DrawTextW(c->GetHandle(), d.FInstruction.c_str(), -1, &ir, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SetMetroFont(c, kMetroFontSize);
  const int iw = ir.right - ir.left, ih = ir.bottom - ir.top;
  const int instrW = iw + (HasIcon() ? FHorzSpacing + kIconAllowance : 0);
  Message->SetCaption(d.FInstruction);
  // Only the size changes here. The content below follows because GetContentRect reads the label's
  // bottom edge.
  Message->SetBounds(Message->GetLeft(), Message->GetTop(), std::max(1, iw), std::max(1, ih));
  if (!FRadioList.empty()) {
    d.FRadioButtonResult = d.FDefaultRadioButton;
    for (std::size_t i = 0; i < FRadioList.size(); ++i) {
      TControl* radio = FRadioList[i];
      const int left = FHorzParaMargin + FHorzMargin;
      radio->SetBounds(left, radio->GetTop(), std::max(1, GetWidth() - left - 4), std::max(1, ih));
      W = std::max(W, left + c->TextWidth((*d.FRadioButtons)[static_cast<int>(i)]) + FHorzMargin + 20);
    }
  }
  if (FVerificationCheck) {
    FVerificationCheck->SetCaption(d.FVerificationText);
    FVerificationCheck->SetLeft(FHorzMargin);
    W = std::max(W, FHorzMargin + c->TextWidth(d.FVerificationText));
  }
  if (!d.FFooter.empty()) MeasureHtml(d.FFooter, Rect(FHorzMargin, 0, kTextWidth, kMeasureHeight), &FFooterXSize);
  int buttonsW = commonW + customW;
  if (!d.FExpandedText.empty() && FExpandButton)
    buttonsW += std::max(c->TextWidth(d.FCollapsControlText), c->TextWidth(d.FExpandControlText)) +
                FExpandButton->GetWidth() + 2 * FHorzSpacing;
  buttonsW = std::max(buttonsW, instrW);
  // The width is set before SetPositions, because the texts are wrapped and measured by it.
  SetClientWidth(std::max({FMinFormWidth, W, 2 * FHorzMargin + std::max(buttonsW, FFooterXSize)}));
  if (FProgressBar) FProgressBar->SetWidth(std::max(1, GetClientWidth() - 2 * FHorzMargin));
  SetPositions();
  Invalidate();
}

TRect TSkyMessageForm::GetContentRect() {
  // The rectangle of -1 has no area, so no point lies in it when there is no content to hit or
  // draw.
  if (!FTaskDialog || FTaskDialog->FContent.empty()) return Rect(-1, -1, -1, -1);
  const int left = HasIcon() ? FIcon->GetLeft() + FIcon->GetWidth() + FHorzSpacing : FHorzMargin;
  // Depends on the label's current bounds and on the height from the last SetPositions. A label at
  // 36 with a height of 20 and a spacing of 20 puts the content at 76.
  const int top = (!FTaskDialog->FInstruction.empty() ? Message->GetTop() + Message->GetHeight() : FVertMargin + 20) +
                  FVertSpacing;
  return Rect(left, top, GetClientWidth() - FHorzMargin, top + FContentYSize);
}

TRect TSkyMessageForm::GetExpTextRect() {
  if (!FTaskDialog || !FExpanded || FTaskDialog->FExpandedText.empty()) return Rect(-1, -1, -1, -1);
  const int left = HasIcon() ? FIcon->GetLeft() + FIcon->GetWidth() + FHorzSpacing : FHorzMargin;
  return Rect(left, FExpTextTop, GetClientWidth() - FHorzMargin, FExpTextTop + FExpTextYSize);
}

TRect TSkyMessageForm::GetFooterRect() {
  if (!FTaskDialog || FTaskDialog->FFooter.empty()) return Rect(-1, -1, -1, -1);
  // Counted from the bottom edge, so it is right only after SetPositions has measured the footer
  // and set the client height.
  return Rect(FHorzMargin, GetClientHeight() - FFooterYSize - 10, GetClientWidth() - FHorzMargin,
               GetClientHeight());
}

void TSkyMessageForm::SetExpanded(bool Value) {
  // The pictures are loaded only on a change of state, but the layout below is done on each call.
  // The state has to be stored before SetPositions, which reads it to decide whether the expanded
  // text gets room.
  if (FExpanded != Value) LoadExpandGlyphs(Value);
  FExpanded = Value;
  SetPositions();
  Invalidate();
}
