// The wizard's message routines: text replacement, the message box with
// placeholders and the task dialog of the connection test.
#include "wizard/xMessages.h"

#include <memory>

#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Forms.h"

namespace {

constexpr Char kCR = u'\r';
constexpr Char kLF = u'\n';
const String kCRLF = u"\r\n";

constexpr std::u16string_view kLineBreakTag = u"[LF]";
constexpr std::u16string_view kArgumentTag = u"[s]";
constexpr std::u16string_view kHtmlBreak = u"<br>";

// Finds Search in Text at or after the 0-based From, letter case ignored
// unless CaseSensitive; npos when absent.
std::size_t FindFrom(const String& Text, const String& Search, std::size_t From, bool CaseSensitive) {
  if (CaseSensitive) return Text.find(Search, From);
  return AnsiUpperCase(Text).find(AnsiUpperCase(Search), From);
}

String ReplaceArguments(String Text, const std::vector<String>& Args) {
  // Each argument takes the first placeholder after the text inserted so far,
  // so an argument holding "[s]" is not itself replaced by the next one.
  std::size_t from = 0;
  for (const String& arg : Args) {
    const std::size_t at = FindFrom(Text, String(kArgumentTag), from, false);
    if (at == String::npos) break;
    Text.replace(at, kArgumentTag.size(), arg);
    from = at + arg.size();
  }
  return Text;
}

TMsgDlgType DlgTypeOfIcon(TTaskDialogIcon Icon) {
  switch (Icon) {
    case tiWarning: return mtWarning;
    case tiError: return mtError;
    case tiInformation: return mtInformation;
    case tiQuestion: return mtConfirmation;
    default: return mtCustom;
  }
}

TMsgDlgButtons DlgButtonsOf(TCommonButtons Buttons) {
  TMsgDlgButtons result;
  if (Buttons.Contains(cbOK)) result.Include(mbOK);
  if (Buttons.Contains(cbYes)) result.Include(mbYes);
  if (Buttons.Contains(cbNo)) result.Include(mbNo);
  if (Buttons.Contains(cbCancel)) result.Include(mbCancel);
  if (Buttons.Contains(cbRetry)) result.Include(mbRetry);
  // The message dialog has no "close" button: OK stands for it.
  if (Buttons.Contains(cbClose)) result.Include(mbOK);
  if (result.Empty()) result.Include(mbOK);
  return result;
}

}  // namespace

String ReplaceText(const String& Source, const String& Search, const String& Replace, int Count,
                   bool CaseSensitive) {
  if (Source.empty() || Search.empty() || Count < 0) return Source;
  String result = Source;
  std::size_t from = 0;
  for (int done = 0; Count == 0 || done < Count; ++done) {
    const std::size_t at = FindFrom(result, Search, from, CaseSensitive);
    if (at == String::npos) break;
    result.replace(at, Search.size(), Replace);
    from = at + Replace.size();
  }
  return result;
}

int ShowMeldung(const String& Msg, const std::vector<String>& Args, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                int HelpCtx) {
  const String text = ReplaceArguments(ReplaceText(Msg, String(kLineBreakTag), kCRLF, 0, false), Args);
  return MessageDlgPosHelp(text, DlgType, Buttons, HelpCtx, -1, -1, String());
}

String TaskDialogTitle(TTaskDialogIcon Icon) {
  switch (Icon) {
    case tiError: return u"Fehler";
    case tiWarning: return u"Warnung";
    case tiInformation: return u"Information";
    default: return u"Auswahl";
  }
}

String TaskDialogText(const String& Instruction, const std::vector<String>& Args, const String& Content,
                      const String& ExpandedText, const String& Footer) {
  const String instruction = ReplaceArguments(ReplaceText(Instruction, String(kLineBreakTag), kCRLF, 0, false), Args);
  // The content may carry the task dialog's HTML line breaks; the message
  // dialog breaks lines at CR.
  const auto contentText = [](const String& s) {
    return ReplaceText(ReplaceText(s, String(kLineBreakTag), String(1, kCR), 0, false), String(kHtmlBreak),
                       String(1, kCR), 0, false);
  };
  String text = instruction;
  for (const String& part : {contentText(Content), contentText(ExpandedText), Footer}) {
    if (part.empty()) continue;
    if (!text.empty()) text += String{kCR, kLF, kCR, kLF};
    text += part;
  }
  return text;
}

int ShowTaskMeldung(const String& Instruction, const std::vector<String>& Args, const String& Content,
                    const String& ExpandedText, const String& Footer, TTaskDialogIcon Icon,
                    TCommonButtons CommonButtons, int DefaultButton) {
  const String text = TaskDialogText(Instruction, Args, Content, ExpandedText, Footer);
  const TMsgDlgButtons buttons = DlgButtonsOf(CommonButtons);
  std::unique_ptr<TForm> form(CreateMessageDialog(text, DlgTypeOfIcon(Icon), buttons));
  form->SetText(TaskDialogTitle(Icon));
  const int result = ShowDialogModal(form.get(), text, MsgDlgButtonBits(buttons));
  return result & 0xFFFF;
}
