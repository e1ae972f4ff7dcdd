// The texts of the Keyflow dialogs, the navigator, the month calendar and
// the rich-text editor, as persistent sub-objects of the international
// settings (TkfIntl), each holding its English defaults. Every value is a
// published property, so that a form's settings stream them and Assign
// copies a whole sub-object (its own sub-objects included).
#pragma once
#include <memory>

#include "platform/classes/Components.h"
#include "platform/rtl/RtlString.h"
#include "platform/vcl/Graphics.h"

// Base of the text sub-objects: Assign copies every published value of an
// object of the same class.
class TkfIntlTexts : public TPersistent {
  // The two arguments repeat the class and its direct base from the class head, here and in each
  // class below, so renaming a class or giving it another base means changing both places.
  ORV_CLASS(TkfIntlTexts, TPersistent)

 public:
  // The single override serves the whole family: none of the classes below declares an Assign of
  // its own. Source arrives as a plain TPersistent, so its class is known only at run time.
  void Assign(const TPersistent* source) override;
};

// Texts shown to the user as messages. They are plain sentences without accelerator marks, and one
// of them, PictureValidateError, is a beginning that gets completed by code.
class TkfUserMessagesIntl : public TkfIntlTexts {
  ORV_CLASS(TkfUserMessagesIntl, TkfIntlTexts)

 public:
  String kfDBGridDiscardChanges = u"Discard changes to this record?";
  // kfValidatePictureMasks appends the field's display name directly to this text, so a
  // translation has to end with its own separator and space. With a field shown as Price the
  // result is "Invalid characters. Field : Price".
  String PictureValidateError = u"Invalid characters. Field : ";
  String LocateNoMatches = u"No matches found";
  String LocateNoMoreMatches = u"No more matches found";
  String MemoChangesWarning = u"Changes have been made!  Are you sure you wish to cancel?";
  // Has the same default as RecordViewExitWarning but is a separate value, so a change to one
  // wording does not reach the other.
  String RichEditExitWarning = u"Changes have been made!  Do you wish to save your changes?";
  String RichEditClearWarning = u"Clear entire text?";
  String RichEditSpellCheckComplete = u"The spell check is complete.";
  String RichEditMSWordNotFound = u"Unable to start Microsoft Word's Spell Checker.";
  String FilterDlgNoCriteria = u"You have not selected any search criteria";
  String RecordViewExitWarning = u"Changes have been made!  Do you wish to save your changes?";
};

// Holds colours rather than texts, but derives from the same base so that it is assigned and
// streamed like the other sub-objects.
class TkfValidationFeedback : public TkfIntlTexts {
  ORV_CLASS(TkfValidationFeedback, TkfIntlTexts)

 public:
  // clNone is the VCL value for "no colour". It differs from clBlack, whose value is 0, so an
  // unset colour can be told apart from a chosen black; test against clNone, not against zero.
  TColor ErrorForeColor = clNone;
  TColor ErrorBackColor = clNone;
};

// Captions and hints of a filter dialog. In VCL captions an ampersand marks the next letter as the
// accelerator, so "View Su&mmary" is reached with Alt+M; a visible ampersand has to be written
// twice. The hints carry no such mark. A translation must choose its letters anew, since the
// marked letter may not occur in the translated word.
class TkfFilterDialogIntl : public TkfIntlTexts {
  ORV_CLASS(TkfFilterDialogIntl, TkfIntlTexts)

 public:
  String BtnViewSummary = u"View Su&mmary";
  String BtnViewSummaryHint = u"View summary of current search criteria";
  // A bare word in capitals without an accelerator, unlike the button and label captions around
  // it.
  String ViewSummaryNotText = u"NOT";
  String BtnNewSearch = u"&New Search";
  String BtnNewSearchHint = u"Start a new search";
  String FieldOrderLabel = u"Field Order";
  String FieldOrderHint = u"Sort field list alphabetically or in their natural logical order";
  String AlphabeticLabel = u"Alpha&betic";
  String LogicalLabel = u"&Logical";
  String AllFieldsLabel = u"&All";
  String SearchedFieldsLabel = u"&Searched";
  String StartingRangeLabel = u"&Starting Range";
  String EndingRangeLabel = u"En&ding Range";
  String StartingRangeHint = u"Enter starting range for field";
  String EndingRangeHint = u"Enter ending range for field";
  // The starting range button takes C and the ending range button E, so the two differ although
  // both read "Clear". BtnClearFilterValue uses C again; keep this in mind before showing it
  // together with BtnClearMin.
  String BtnClearMin = u"&Clear";
  String BtnClearMax = u"Cl&ear";
  String BtnClearFilterValue = u"&Clear";
  String BtnClearMinHint = u"Clear starting range for field";
  String BtnClearMaxHint = u"Clear ending range for field";
  String BtnClearFilterValueHint = u"Clear the current field's search value";
  String ByValueLabel = u"By &Value";
  String ByRangeLabel = u"By &Range";
  String FieldValueLabel = u"Field &Value";
  String FieldValueHint = u"Enter field's search value";
  String SearchTypeLabel = u"Search Type";
  String SearchTypeHint = u"Specify how the Field Value should be compared";
  // The three match captions use E, P and W. They form one set of choices, so keep the letters
  // different from one another when one of them changes.
  String MatchExactLabel = u"&Exact Match";
  String MatchStartLabel = u"&Partial Match at Beginning";
  String MatchAnyLabel = u"Partial Match Any&where";
  String CaseSensitiveLabel = u"Case Sensi&tive";
  String CaseSensitiveHint = u"Searching is case-sensitive";
  String NonMatchingLabel = u"N&on-matching records";
  String NonMatchingHint = u"Show records that do not match the field value criteria";
  String SummaryFieldLabel = u"Field";
  String SummarySearchLabel = u"Search Type";
  String SummaryValueLabel = u"Value";
  String SummaryCaption = u"";
  String FieldsLabel = u"&Fields";
  String ValueRangeTabHint = u"Search fields by value or by range";
  String AllSearchedTabHint = u"Show all fields or only currently searched fields";
};

// Menu captions of the rich-text editor. Many member names occur again in
// TkfRichEditPopupMenuLabels, but the two classes share no values: a caption changed here stays as
// it was there. Accelerators have to be distinct only among the items of one menu, which is why a
// letter such as F can serve File, Find and Font.
class TkfRichEditMenuLabels : public TkfIntlTexts {
  ORV_CLASS(TkfRichEditMenuLabels, TkfIntlTexts)

 public:
  String FileCaption = u"&File";
  String LoadCaption = u"&Load";
  String SaveAsCaption = u"Save &As";
  String SaveExitCaption = u"&Save and Exit";
  String PrintCaption = u"&Print";
  String PrintPreviewCaption = u"&Print Pre&view";
  String PageSetupCaption = u"Page Set&up";
  String ExitCaption = u"E&xit";
  String EditCaption = u"&Edit";
  String UndoCaption = u"&Undo";
  String CutCaption = u"Cu&t";
  String CopyCaption = u"&Copy";
  String PasteCaption = u"&Paste";
  String ClearCaption = u"Cle&ar";
  String SelectallCaption = u"Select A&ll";
  String FindCaption = u"&Find";
  String FindNextCaption = u"Find &Next";
  String ReplaceCaption = u"R&eplace";
  // The trailing dots follow the Windows convention for a command that asks for more input before
  // it acts; a translation should keep them.
  String InsertObjectCaption = u"&Object...";
  String SpellCheckCaption = u"Check &Spelling";
  String InsertCaption = u"&Insert";
  String RulerCaption = u"&Ruler";
  String RedoCaption = u"";
  String ViewCaption = u"&View";
  String ToolbarCaption = u"&Toolbar";
  String FormatBarCaption = u"&Format Bar";
  String ViewStatusBarCaption = u"&Status Bar";
  String OptionsCaption = u"&Options";
  String FormatCaption = u"F&ormat";
  String ToolCaption = u"&Tools";
  String FontCaption = u"&Font";
  String BulletStyleCaption = u"&Bullet Style";
  String ParagraphCaption = u"&Paragraph";
  String TabsCaption = u"&Tabs";
  String HelpCaption = u"Help";
};

// Captions of the editor's popup menu, where commands stand together that the main captions spread
// over several menus. Some letters therefore differ from TkfRichEditMenuLabels: Paragraph is
// "P&aragraph" here and "&Paragraph" there, because P already belongs to Paste, and Find is
// "Fin&d" because F belongs to Font.
class TkfRichEditPopupMenuLabels : public TkfIntlTexts {
  ORV_CLASS(TkfRichEditPopupMenuLabels, TkfIntlTexts)

 public:
  String EditCaption = u"&Edit";
  String ViewCaption = u"&View";
  String CutCaption = u"Cu&t";
  String CopyCaption = u"&Copy";
  String PasteCaption = u"&Paste";
  String FontCaption = u"&Font";
  String BulletStyleCaption = u"&Bullet Style";
  String BoldCaption = u"B&old";
  String ItalicCaption = u"&Italic";
  String UnderlineCaption = u"&Underline";
  String ParagraphCaption = u"P&aragraph";
  String TabsCaption = u"&Tabs";
  String FindCaption = u"Fin&d";
  String ReplaceCaption = u"&Replace";
  String InsertObjectCaption = u"Insert &Object...";
  String SpellCheckCaption = u"Check &Spelling";
  String ObjectPropertiesCaption = u"Object P&roperties";
};

// Texts of the paragraph dialog, with the captions of its edits and their hints held as separate
// values, plus one number for the help system.
class TkfRichEditParagraphDlg : public TkfIntlTexts {
  ORV_CLASS(TkfRichEditParagraphDlg, TkfIntlTexts)

 public:
  String ParagraphDlgCaption = u"Paragraph";
  String IndentationGroupBoxCaption = u"Indentation";
  String LeftEditCaption = u"Left:";
  String RightEditCaption = u"Right:";
  String FirstLineEditCaption = u"First line:";
  String AlignmentCaption = u"Alignment";
  String LeftEditHint = u"Left Indentation";
  String RightEditHint = u"Right Indentation";
  String FirstLineEditHint = u"First Line of Paragraph Indentation";
  String SpacingGroupCaption = u"Spacing";
  // The four spacing captions use B, E, N and A as accelerators. All four letters differ, and a
  // translation should keep them so, because the captions belong to the same dialog.
  String BeforeParagraphCaption = u"&Before";
  String AfterParagraphCaption = u"Aft&er";
  String WithinParagraphCaption = u"Li&ne Spacing";
  String WithinParagraphAtCaption = u"&At";
  String AlignmentHint = u"Changes Alignment of Paragraph";
  // The alignment names carry no accelerator, and neither does AlignmentCaption.
  String AlignLeft = u"Left";
  String AlignRight = u"Right";
  String AlignCenter = u"Center";
  String AlignJustify = u"Justify";
  String SpacingSingle = u"";
  String Spacing1_5 = u"";
  String SpacingDouble = u"";
  String SpacingAtLeast = u"";
  String SpacingExactly = u"";
  String SpacingMultiple = u"";
  // A number among the texts. In the VCL a help context of 0 means that no topic is set.
  Integer HelpContext = 0;
};

// Texts of the tab stop dialog. Only the group box caption has an accelerator, T; the button
// captions have none, so a translation may add letters as long as they avoid the one in use.
class TkfRichEditTabDlg : public TkfIntlTexts {
  ORV_CLASS(TkfRichEditTabDlg, TkfIntlTexts)

 public:
  String TabDlgCaption = u"Tab";
  String TabGroupBoxCaption = u"&Tab Stop Position";
  String SetTabButtonCaption = u"Set";
  String ClearTabButtonCaption = u"Clear";
  String ClearAllButtonCaption = u"Clear All";
  String TabPositionEditHint = u"Tab Position Edit Box";
  String ListBoxHint = u"List of tabs and their positions";
  String SetButtonHint = u"Set a new tab position";
  String ClearButtonHint = u"Clear the selected tab position";
  String ClearAllButtonHint = u"Clear all the tabs";
  // Kept apart from the HelpContext of TkfRichEditParagraphDlg, so each dialog can point to its
  // own topic; 0 again means none.
  Integer HelpContext = 0;
};

// Gathers everything the rich-text editor displays: its own button and menu hints as direct
// values, and four sub-objects for the menus and dialogs. The sub-objects belong to this object
// and live as long as it holds them. They are reached through the getters and set through the
// setters, never through the private pointers.
class TkfDBRichEditIntl : public TkfIntlTexts {
  ORV_CLASS(TkfDBRichEditIntl, TkfIntlTexts)

 public:
  TkfDBRichEditIntl();
  // After the destructor body the unique_ptr members delete the four sub-objects, in reverse order
  // of their declaration. Pointers obtained from the getters dangle from then on.
  ~TkfDBRichEditIntl() override;
  // Hints with a bar hold two texts in the VCL manner: the part before the bar is the short popup
  // hint, the part after it the long one, usually shown in a status bar. "Cut | Cuts the
  // selection..." thus yields "Cut" and the sentence. A translation must keep the bar, and must
  // not use it for anything else.
  String FontNameComboHint = u"Font | Changes the font of the selection";
  String FontSizeComboHint = u"Font Size | Changes the font size of the selection";
  String NewButtonHint = u"New | Creates a new document";
  String LoadButtonHint = u"Load | Load from file";
  String SaveAsButtonHint = u"Save As | Save to file";
  String PrintButtonHint = u"Print | Prints the active document";
  String PrintPreviewButtonHint = u"Print Preview | Print Preview the active document";
  String FindButtonHint = u"Find | Finds the specified text";
  String CutButtonHint = u"Cut | Cuts the selection and puts it on the Clipboard";
  String CopyButtonHint = u"Copy | Copies the selection and puts it on the Clipboard";
  String UndoButtonHint = u"Undo | Reverses the last action";
  String RedoButtonHint = u"Redo | Reverses the last undo action";
  String PasteButtonHint = u"Paste | Inserts Clipboard contents";
  String BoldButtonHint = u"Bold | Makes the selection bold (toggle)";
  String ColorButtonHint = u"Color | Formats the selection with a color";
  String UnderlineButtonHint = u"Underline | Formats the selection with a continuous underline (toggle)";
  String ItalicButtonHint = u"Italic | Makes the selection italic (toggle)";
  String LeftButtonHint = u"Align Left | Left-justifies paragraph (toggle)";
  String CenterButtonHint = u"Center | Center-justifies paragraph (toggle)";
  String RightButtonHint = u"Align Right | Right-justifies paragraph (toggle)";
  String JustifyButtonHint = u"Justify | Full Justification for paragraph (toggle)";
  String BulletButtonHint = u"Bullets | Inserts a bullet on this line (toggle)";
  String NumberingButtonHint = u"Numbering | Makes the selection numbered";
  String HighlightButtonHint = u"Highlight Text | Makes the selection highlighted";
  String FormatCaptionHint = u"Format | Formats the current selection";
  String SaveExitHint = u"Save And Exit | Saves changes and exits editor";
  String PageSetupHint = u"Page Setup | Changes page layout settings";
  // From here on the hints have no bar, so the VCL functions that split a hint return the whole
  // text both as the short and as the long part.
  String ExitHint = u"Exit";
  String ClearHint = u"Erases the Selection";
  String SelectAllHint = u"Selects all of the text";
  String FindNextHint = u"Repeats the last find";
  String ReplaceHint = u"Replaces specific text with different text";
  String InsertObjectHint = u"Inserts new embedded object";
  String SpellCheckHint = u"Check spelling";
  String ToolbarHint = u"Shows or hides the toolbar";
  String FormatBarHint = u"Shows or hides the format bar";
  String ViewStatusBarHint = u"Shows or hides the status bar";
  String OptionsHint = u"Sets options";
  String FontHint = u"Selects font for current selection";
  String ParagraphHint = u"Formats current or selected paragraph(s)";
  String TabsHint = u"Sets tabs";
  // Lends out the sub-object without giving up ownership: callers may change its texts in place
  // but must not delete it. The result is null if FMenuLabels holds nothing.
  TkfRichEditMenuLabels* GetMenuLabels() const { return FMenuLabels.get(); }
  void SetMenuLabels(TkfRichEditMenuLabels* value);
  // The same lending rule holds for the popup captions: the returned pointer is valid only while
  // this object keeps that sub-object.
  TkfRichEditPopupMenuLabels* GetPopupMenuLabels() const { return FPopupMenuLabels.get(); }
  void SetPopupMenuLabels(TkfRichEditPopupMenuLabels* value);
  // The getter is const, yet it returns a pointer to a non-const object, so the dialog texts can
  // be altered even through a const settings object.
  TkfRichEditParagraphDlg* GetParagraphDialog() const { return FParagraphDialog.get(); }
  void SetParagraphDialog(TkfRichEditParagraphDlg* value);
  TkfRichEditTabDlg* GetTabDialog() const { return FTabDialog.get(); }
  void SetTabDialog(TkfRichEditTabDlg* value);
  String CAPLockCaption = u"CAP";
  String NUMLockCaption = u"NUM";

 private:
  // Because of these unique_ptr members the compiler provides no copy constructor or copy
  // assignment for the class; Assign is the way to copy its contents. The four classes are defined
  // above this point, so their complete types are known here.
  std::unique_ptr<TkfRichEditMenuLabels> FMenuLabels;
  std::unique_ptr<TkfRichEditPopupMenuLabels> FPopupMenuLabels;
  std::unique_ptr<TkfRichEditParagraphDlg> FParagraphDialog;
  std::unique_ptr<TkfRichEditTabDlg> FTabDialog;
};

// Texts of the incremental search dialog. Captions with an accelerator, status line fragments and
// hints stand side by side, so check which kind a value is before translating it.
class TkfSearchDialogIntl : public TkfIntlTexts {
  ORV_CLASS(TkfSearchDialogIntl, TkfIntlTexts)

 public:
  String SearchCharLabel = u"&Search Characters";
  // A shorter wording of SearchCharLabel with the same accelerator, S. Both have to be translated,
  // and the shared letter is harmless only as long as one of them is shown at a time.
  String SearchCharShortLabel = u"&Search Char";
  String SearchByLabel = u"Search &By";
  // This text and StatusOfLabel are fragments without a space at either end, so any spacing around
  // a number has to come from the code that joins them.
  String StatusRecLabel = u"Rec #";
  String StatusOfLabel = u"of";
  String SearchCharHint = u"Enter characters for incremental search";
  String SearchByHint = u"Incremental searching and sorting order";
};

// Two texts for editing the year in the month calendar, together with a year number that is
// carried along like the texts.
class TkfMonthCalendarIntl : public TkfIntlTexts {
  ORV_CLASS(TkfMonthCalendarIntl, TkfIntlTexts)

 public:
  String PopupYearLabel = u"Edit Year";
  String EnterYearPrompt = u"Enter Valid Year";
  // An integer, so it is not subject to translation; it is set and copied along with the two texts
  // above.
  Integer PopupYearStart = 2000;
};

// Captions for the menu of a grid title, grouped by the kind of data filtered: numbers, dates and
// texts. A term used by more than one group, such as Between or Equals, is stored once per group,
// so each can be worded to suit its data and has to be translated separately.
class TkfGridTitleMenuIntl : public TkfIntlTexts {
  ORV_CLASS(TkfGridTitleMenuIntl, TkfIntlTexts)

 public:
  String SortSmallesttoLargestCaption = u"";
  String SortLargesttoSmallestCaption = u"";
  String ClearFilterCaption = u"";
  String NumberFiltersCaption = u"";
  String NumberFiltersCaptionEquals = u"";
  String NumberFiltersCaptionDoesNotEqual = u"";
  String NumberFiltersCaptionLessThan = u"";
  String NumberFiltersCaptionGreaterThan = u"";
  String NumberFiltersCaptionBetween = u"";
  String DateFiltersCaption = u"";
  String DateFiltersCaptionEquals = u"";
  String DateFiltersCaptionBefore = u"";
  String DateFiltersCaptionAfter = u"";
  String DateFiltersCaptionBetween = u"";
  String DateFiltersCaptionTomorrow = u"";
  String DateFiltersCaptionToday = u"";
  String DateFiltersCaptionYesterday = u"";
  String DateFiltersCaptionNextWeek = u"";
  String DateFiltersCaptionThisWeek = u"";
  String DateFiltersCaptionLastWeek = u"";
  String DateFiltersCaptionNextMonth = u"";
  String DateFiltersCaptionThisMonth = u"";
  String DateFiltersCaptionLastMonth = u"";
  String DateFiltersCaptionNextQuarter = u"";
  String DateFiltersCaptionThisQuarter = u"";
  String DateFiltersCaptionLastQuarter = u"";
  String DateFiltersCaptionNextYear = u"";
  String DateFiltersCaptionThisYear = u"";
  String DateFiltersCaptionLastYear = u"";
  String TextFiltersCaption = u"";
  String TextFiltersCaptionEquals = u"";
  String TextFiltersCaptionDoesNotEqual = u"";
  String TextFiltersCaptionStartsWith = u"";
  String TextFiltersCaptionDoesNotStartWith = u"";
  String TextFiltersCaptionContains = u"";
  String TextFiltersCaptionDoesNotContain = u"";
  String ClearGroupByCaption = u"";
  String GroupByCaption = u"";
  String ColumnsCaption = u"";
  String ColumnsCaptionRemove = u"";
  String ColumnsCaptionAddAfter = u"";
  String ColumnsCaptionAddBefore = u"";
  String BetweenDialogLargestCaption = u"";
  String BetweenDialogSmallestCaption = u"";
  String BetweenDialogOldestCaption = u"";
  String BetweenDialogNewestCaption = u"";
  String BetweenDialogCaption = u"";
  String SelectColumnsDialogCaption = u"";
};

// Texts of the locate dialog. Several repeat those of TkfFilterDialogIntl but are stored
// separately and partly marked differently: Anywhere is reached with A here and with W there. The
// nine accelerators in this class, V, S, C, E, P, A, F, R and N, are all different, so a new one
// needs an unused letter.
class TkfLocateDialogIntl : public TkfIntlTexts {
  ORV_CLASS(TkfLocateDialogIntl, TkfIntlTexts)

 public:
  String FieldValueLabel = u"Field &Value";
  String SearchTypeLabel = u"&Search Type";
  String CaseSensitiveLabel = u"&Case-sensitive";
  String MatchExactLabel = u"&Exact Match";
  String MatchStartLabel = u"&Partial Match at Beginning";
  String MatchAnyLabel = u"Partial Match &Anywhere";
  String FieldsLabel = u"&Fields";
  String BtnFirst = u"Fi&rst";
  String BtnNext = u"&Next";
  // Cancel and Close have no accelerator; their first letter, C, is already taken by
  // CaseSensitiveLabel.
  String BtnCancel = u"Cancel";
  String BtnClose = u"Close";
  String FieldValueHint = u"Enter field's search value";
  String CaseSensitiveHint = u"Searching is case-sensitive";
  String MatchExactHint = u"Match occurs only if there is an exact match";
  String MatchStartHint = u"Match occurs if the start of the field's value matches";
  String MatchAnyHint = u"Match occurs if any part of the field matches";
  String BtnFirstHint = u"Find first match";
  String BtnNextHint = u"Find next match from current record";
  String FieldNameHint = u"Select the field to search on";
};

// Hints for the buttons of the database navigator. They have no bar, so the short and the long
// form of each hint are the same text.
class TkfDBNavigatorIntlHints : public TkfIntlTexts {
  ORV_CLASS(TkfDBNavigatorIntlHints, TkfIntlTexts)

 public:
  String FirstHint = u"Move to first record";
  String PriorHint = u"Move to prior record";
  String NextHint = u"Move to next record";
  String LastHint = u"Move to last record";
  String InsertHint = u"Insert new record";
  String DeleteHint = u"Delete current record";
  String EditHint = u"Edit current record";
  String PostHint = u"Post changes of current record";
  String CancelHint = u"Cancel changes made to current record";
  String RefreshHint = u"Refresh the contents of the dataset";
  // A format string: %d is replaced by a number of records, so 10 gives "Move backward 10
  // records". A translation of this or the next hint must keep exactly one %d, though it may move
  // it within the sentence.
  String PriorPageHint = u"Move backward %d records";
  String NextPageHint = u"Move forward %d records";
  String SaveBookmarkHint = u"Bookmark current record";
  String RestoreBookmarkHint = u"Go back to saved bookmark";
  String RecordViewDialogHint = u"View current record";
  String LocateDialogHint = u"Locate a specific record";
  String FilterDialogHint = u"Filter the dataset";
  String SearchDialogHint = u"Search the dataset";
};

// Joins the delete question with the button hints, which are held in an owned sub-object in the
// same way as those of TkfDBRichEditIntl.
class TkfDBNavigatorIntl : public TkfIntlTexts {
  ORV_CLASS(TkfDBNavigatorIntl, TkfIntlTexts)

 public:
  TkfDBNavigatorIntl();
  ~TkfDBNavigatorIntl() override;
  String ConfirmDeleteMessage = u"Delete record?";
  // The hints stay owned by this object; use the pointer to read or change them, but do not delete
  // it or keep it beyond the owner's lifetime.
  TkfDBNavigatorIntlHints* GetHints() const { return FHints.get(); }
  void SetHints(TkfDBNavigatorIntlHints* value);

 private:
  // Sole owner of the hints. As in TkfDBRichEditIntl, it rules out copying by the compiler, which
  // leaves Assign.
  std::unique_ptr<TkfDBNavigatorIntlHints> FHints;
};

// Contains a single switch and no text at all; the common base lets it take part in the assigning
// and streaming of the settings.
class TkfADOIntl : public TkfIntlTexts {
  ORV_CLASS(TkfADOIntl, TkfIntlTexts)

 public:
  bool UseLocateWhenFindingValue = true;
};
