// The input query: a prompt, an edit, OK and Abbrechen.
#include <algorithm>
#include <memory>

#include "platform/gdi/Gdi.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"

namespace {
// Builds a modal form in code, sized around the measured prompt, and runs it to ask for one line
// of text. The prompt is measured first because its size fixes the place of the edit, and the edit
// in turn fixes the button row and the form's client size. The caller's string fills the edit
// beforehand and is written again only after OK.
constexpr int kMargin = 8;
constexpr int kPromptEditGap = 4;
constexpr int kEditButtonGap = 12;
constexpr int kMinEditWidth = 233;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;

// Measures on the screen's device context, with the label's font. An empty prompt is measured as
// one space, so the row keeps the height of a text line. The canvas lets go of the handle before
// it is released.
TSize PromptSize(TLabel* label, const String& prompt) {
  HDC dc = GetDC(nullptr);
  TCanvas canvas;
  canvas.SetHandle(dc);
  canvas.SetFont(label->GetFont());
  const TRect r = orv::detail::MeasureText(&canvas, prompt.empty() ? String(u" ") : prompt, 0, DT_SINGLELINE);
  canvas.SetHandle(nullptr);
  ReleaseDC(nullptr, dc);
  return TSize{r.Width(), r.Height()};
}
}  // namespace

bool InputQuery(const String& ACaption, const String& APrompt, String& Value) {
  std::unique_ptr<TForm> form(CreateComponent<TForm>(Application));
  form->SetBorderStyle(bsDialog);
  form->SetText(ACaption);
  form->SetName(u"InputQuery");

  auto* prompt = CreateComponent<TLabel>(form.get());
  prompt->SetName(u"Prompt");
  prompt->SetAutoSize(false);
  prompt->SetParent(form.get());
  prompt->SetCaption(APrompt);
  const TSize promptSize = PromptSize(prompt, APrompt);
  prompt->SetBounds(kMargin, kMargin, promptSize.cx, promptSize.cy);

  const int rowWidth = 2 * kButtonWidth + kButtonGap;
  // The widest of the three wins: a 300 pixel prompt gives an edit of 300 and a client width of
  // 316.
  const int editWidth = std::max({kMinEditWidth, static_cast<int>(promptSize.cx), rowWidth});
  auto* edit = CreateComponent<TEdit>(form.get());
  edit->SetName(u"Edit");
  edit->SetParent(form.get());
  edit->SetBounds(kMargin, kMargin + promptSize.cy + kPromptEditGap, editWidth, edit->GetHeight());
  edit->SetText(Value);
  edit->SelectAll();
  prompt->SetFocusControl(edit);

  const int buttonTop = edit->GetTop() + edit->GetHeight() + kEditButtonGap;
  // Right-aligns the row with the edit: at width 233 the buttons start at 85 and 166, and the
  // second ends at 241, the edit's right edge.
  int x = kMargin + editWidth - rowWidth;
  for (TMsgDlgBtn b : {mbOK, mbCancel}) {
    auto* button = CreateComponent<TButton>(form.get());
    button->SetName(b == mbOK ? u"OK" : u"Cancel");
    button->SetParent(form.get());
    button->SetCaption(MsgDlgButtonText(b));
    button->SetModalResult(MsgDlgButtonResult(b));
    button->SetBounds(x, buttonTop, kButtonWidth, kButtonHeight);
    button->SetDefault(b == mbOK);
    button->SetCancel(b == mbCancel);
    x += kButtonWidth + kButtonGap;
  }
  form->SetClientWidth(editWidth + 2 * kMargin);
  form->SetClientHeight(buttonTop + kButtonHeight + kMargin);
  form->SetActiveControl(edit);
  // Centred on the screen before the answerer sees it, so that it can aim at the controls.
  form->SetPosition(poDesigned);
  const int sw = Screen ? Screen->GetWidth() : form->GetWidth();
  const int sh = Screen ? Screen->GetHeight() : form->GetHeight();
  form->SetBounds((sw - form->GetWidth()) / 2, (sh - form->GetHeight()) / 2, form->GetWidth(), form->GetHeight());

  // Any answer but OK leaves Value as the caller passed it.
  if (ShowDialogModal(form.get(), APrompt, MsgDlgButtonBits(mbOKCancel)) != mrOk) return false;
  Value = edit->GetText();
  return true;
}
