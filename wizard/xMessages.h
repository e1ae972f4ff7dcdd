// The wizard's message routines: text replacement, the message box with the
// placeholders "[LF]" (line break) and "[s]" (next argument), and the task
// dialog of the connection test.
#pragma once
#include <vector>

#include "platform/rtl/RtlString.h"
#include "platform/vcl/Dialogs.h"
#include "sky/visual/SkyMetroTaskDialog.h"

// Replaces occurrences of Search in Source, left to right: every one when
// Count is 0, else at most Count. Text already inserted is never searched
// again, so a replacement that contains the search text cannot loop.
String ReplaceText(const String& Source, const String& Search, const String& Replace, int Count, bool CaseSensitive);

// "[LF]" (any case) becomes CR LF; each "[s]" (any case) takes the next
// argument; surplus placeholders stay. Shows the standard message dialog
// centred and returns its modal result.
int ShowMeldung(const String& Msg, const std::vector<String>& Args, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                int HelpCtx = 0);

// The connection test's dialog, the Metro task dialog: title from the icon
// ("Fehler", "Warnung", "Information", else "Auswahl"), the bold instruction,
// the content below it ("<br>" and "[LF]" break lines), then expanded text and
// footer. Returns the low 16 bits of the modal result.
int ShowTaskMeldung(const String& Instruction, const std::vector<String>& Args, const String& Content,
                    const String& ExpandedText, const String& Footer, TTaskDialogIcon Icon,
                    TCommonButtons CommonButtons, int DefaultButton);

// The title ShowTaskMeldung gives a dialog with this icon.
String TaskDialogTitle(TTaskDialogIcon Icon);
