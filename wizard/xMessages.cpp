// The wizard's message routines: text replacement, the message box with
// placeholders and the task dialog of the connection test.
#include "wizard/xMessages.h"

#include <memory>

#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Forms.h"

namespace {

constexpr Char kCR = u'\r';
const String kCRLF = u"\r\n";

constexpr std::u16string_view kLineBreakTag = u"[LF]";
constexpr std::u16string_view kArgumentTag = u"[s]";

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

}  // namespace

String ReplaceText(const String& Source, const String& Search, const String& Replace, int Count,
                   bool CaseSensitive) {
  if (Source.empty() || Search.empty() || Count < 0) return Source;
  String result = Source;
  // A replacement that holds the search text would be found again when the
  // search starts over: then the search goes on behind each inserted
  // replacement, which finds the same places without ending. Otherwise every
  // search starts from the beginning, so that a shrinking replacement also
  // takes the occurrences its own removal brings together ("aaaa", "aa", "a"
  // gives "a").
  const bool goOnBehind = FindFrom(Replace, Search, 0, CaseSensitive) != String::npos;
  // Starting over can, for some growing replacements, go on and on; the
  // bound ends such a run long after every ordinary text is done.
  const std::size_t n = Source.size() + 1;
  const std::size_t bound = Replace.size() < Search.size() ? n : n * n + 64;
  std::size_t from = 0;
  for (std::size_t done = 0; (Count == 0 || done < static_cast<std::size_t>(Count)) && done < bound; ++done) {
    const std::size_t at = FindFrom(result, Search, goOnBehind ? from : 0, CaseSensitive);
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

int ShowTaskMeldung(const String& Instruction, const std::vector<String>& Args, const String& Content,
                    const String& ExpandedText, const String& Footer, TTaskDialogIcon Icon,
                    TCommonButtons CommonButtons, int DefaultButton) {
  const auto singleBreaks = [](const String& s) {
    return ReplaceText(s, String(kLineBreakTag), String(1, kCR), 0, false);
  };
  auto dialog = std::make_unique<TSkyMetroTaskDialog>(Application);
  dialog->SetOptions(TTaskDialogOptions{doHyperlinks});
  dialog->SetIcon(Icon);
  dialog->SetTitle(TaskDialogTitle(Icon));
  dialog->SetInstruction(ReplaceArguments(ReplaceText(Instruction, String(kLineBreakTag), kCRLF, 0, false), Args));
  dialog->SetContent(singleBreaks(Content));
  dialog->SetExpandedText(singleBreaks(ExpandedText));
  dialog->SetCommonButtons(CommonButtons);
  dialog->SetDefaultButton(DefaultButton);
  dialog->SetFooter(Footer);
  return dialog->Execute() & 0xFFFF;
}
