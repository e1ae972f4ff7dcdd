// Default texts of the international settings.
#include "keyflow/common/KFIntlTexts.h"

#include "platform/classes/TypInfo.h"

// Holds the user-visible texts, and a few numbers, as groups of published properties and copies a
// whole group at once. Each group class registers its members in a chain of entries, and
// TkfIntlTexts::Assign walks that list, so no group needs copying code of its own.
// TkfDBRichEditIntl and TkfDBNavigatorIntl also own smaller groups, which the same method copies
// one level down. TkfIntl calls Assign from its property setters and when a connected form hands
// its settings to the global instance. A member left out of its chain would be neither streamed
// nor copied.
ORV_CLASS_IMPL(TkfIntlTexts, TPersistent)

void TkfIntlTexts::Assign(const TPersistent* source) {
  // The entries are taken from this object's class and then used to read from source, so source
  // must publish the same members. A null source or an object of another class, even a derived
  // one, goes to the base class, and the loop below does not run. TkfRichEditMenuLabels and
  // TkfRichEditPopupMenuLabels both publish CutCaption, for example, yet one is not copied to the
  // other here, because their classes differ.
  if (!source || source->ClassType() != ClassType()) {
    inherited::Assign(source);
    return;
  }
  // The list belongs to the actual class of the object, which is how one method serves all groups
  // derived from TkfIntlTexts. Properties are written one by one with no way back: if a setter or
  // a nested Assign throws, those already handled keep their new values. A kind that fits none of
  // the three branches, such as an event, is passed over in silence, so a property of that kind
  // added to a group would need a branch of its own.
  for (PPropInfo p : GetPropList(this)) {
    if (tkStrings.Contains(p->Kind())) {
      // An entry without a setter is read-only and is skipped. An empty text counts as a value
      // like any other: a caption emptied in the source is emptied here too, with no return to the
      // default text.
      if (p->SetStr) SetStrProp(this, p, GetStrProp(source, p));
    } else if (tkOrdinal.Contains(p->Kind())) {
      // Numbers such as HelpContext, PopupYearStart and the two error colours take this way. Zero
      // is copied like any other value and does not mean "not set".
      if (p->SetOrd) SetOrdProp(this, p, GetOrdProp(source, p));
    } else if (p->Kind() == tkClass) {
      // A nested group is copied by content. This object keeps its own nested object, so no
      // pointer changes hands and each owner still frees just what it made; taking over the
      // source's pointer would leave one object with two owners. Unlike the two branches above,
      // this one does not ask whether the entry has a setter, because it works on the object the
      // getter returns.
      auto* mine = dynamic_cast<TPersistent*>(GetObjectProp(this, p));
      // An object on this side that is null or not persistent is left out. A null on the source
      // side is passed on, and the nested Assign sends it to the base class through its first
      // test. Copying a TkfDBNavigatorIntl shows both levels: ConfirmDeleteMessage goes through
      // the string branch, while for Hints the call made here runs the loop again over FirstHint,
      // PriorHint and the rest.
      if (mine) mine->Assign(dynamic_cast<TPersistent*>(GetObjectProp(source, p)));
    }
  }
}

ORV_CLASS_IMPL_PUBLISHED(TkfUserMessagesIntl, TkfIntlTexts) {
  // The quoted names are what form data stores, so changing one breaks forms saved under the old
  // name, while the C++ member behind it could be renamed freely. Each entry gives the same member
  // for reading and writing, so a new text is simply stored and nobody is told of it. When adding
  // an entry by copying a line, change the name and both pointers together: a pointer left behind
  // still compiles and would publish one text under the name of another.
  p.Str("kfDBGridDiscardChanges", &TkfUserMessagesIntl::kfDBGridDiscardChanges, &TkfUserMessagesIntl::kfDBGridDiscardChanges)
      .Str("PictureValidateError", &TkfUserMessagesIntl::PictureValidateError, &TkfUserMessagesIntl::PictureValidateError)
      .Str("LocateNoMatches", &TkfUserMessagesIntl::LocateNoMatches, &TkfUserMessagesIntl::LocateNoMatches)
      .Str("LocateNoMoreMatches", &TkfUserMessagesIntl::LocateNoMoreMatches, &TkfUserMessagesIntl::LocateNoMoreMatches)
      .Str("MemoChangesWarning", &TkfUserMessagesIntl::MemoChangesWarning, &TkfUserMessagesIntl::MemoChangesWarning)
      .Str("RichEditExitWarning", &TkfUserMessagesIntl::RichEditExitWarning, &TkfUserMessagesIntl::RichEditExitWarning)
      .Str("RichEditClearWarning", &TkfUserMessagesIntl::RichEditClearWarning, &TkfUserMessagesIntl::RichEditClearWarning)
      .Str("RichEditSpellCheckComplete", &TkfUserMessagesIntl::RichEditSpellCheckComplete, &TkfUserMessagesIntl::RichEditSpellCheckComplete)
      .Str("RichEditMSWordNotFound", &TkfUserMessagesIntl::RichEditMSWordNotFound, &TkfUserMessagesIntl::RichEditMSWordNotFound)
      .Str("FilterDlgNoCriteria", &TkfUserMessagesIntl::FilterDlgNoCriteria, &TkfUserMessagesIntl::FilterDlgNoCriteria)
      .Str("RecordViewExitWarning", &TkfUserMessagesIntl::RecordViewExitWarning, &TkfUserMessagesIntl::RecordViewExitWarning)
      .StoredUnlessAsMade();
}

ORV_CLASS_IMPL_PUBLISHED(TkfValidationFeedback, TkfIntlTexts) {
  // This group has numbers and no texts, so Assign handles it wholly in its ordinal branch. Unlike
  // the Ord entries of TkfIntl, these name no default value, and the chain does not end with
  // StoredUnlessAsMade as those of the text groups do. A new colour belongs here as an Ord entry;
  // as a plain member it would stay behind when a form's settings are copied to the global
  // instance.
  p.Ord("ErrorForeColor", &TkfValidationFeedback::ErrorForeColor, &TkfValidationFeedback::ErrorForeColor)
      .Ord("ErrorBackColor", &TkfValidationFeedback::ErrorBackColor, &TkfValidationFeedback::ErrorBackColor);
}

// The group of the filter dialog. Several of its names, among them FieldValueLabel,
// SearchTypeLabel, MatchExactLabel, CaseSensitiveLabel and FieldsLabel, return in
// TkfLocateDialogIntl. They are separate members of separate objects, so a text changed for one
// dialog stays as it was in the other, and a translation has to set both.
ORV_CLASS_IMPL_PUBLISHED(TkfFilterDialogIntl, TkfIntlTexts) {
  // Many entries come in pairs, a label or button text and its hint, as BtnViewSummary and
  // BtnViewSummaryHint. Nothing ties the two together: changing one leaves the other as it was.
  // The range texts are doubled in the same way, StartingRangeLabel beside EndingRangeLabel and
  // BtnClearMin beside BtnClearMax, so a change of wording on one side usually calls for the same
  // on the other.
  p.Str("BtnViewSummary", &TkfFilterDialogIntl::BtnViewSummary, &TkfFilterDialogIntl::BtnViewSummary)
      .Str("BtnViewSummaryHint", &TkfFilterDialogIntl::BtnViewSummaryHint, &TkfFilterDialogIntl::BtnViewSummaryHint)
      .Str("ViewSummaryNotText", &TkfFilterDialogIntl::ViewSummaryNotText, &TkfFilterDialogIntl::ViewSummaryNotText)
      .Str("BtnNewSearch", &TkfFilterDialogIntl::BtnNewSearch, &TkfFilterDialogIntl::BtnNewSearch)
      .Str("BtnNewSearchHint", &TkfFilterDialogIntl::BtnNewSearchHint, &TkfFilterDialogIntl::BtnNewSearchHint)
      .Str("FieldOrderLabel", &TkfFilterDialogIntl::FieldOrderLabel, &TkfFilterDialogIntl::FieldOrderLabel)
      .Str("FieldOrderHint", &TkfFilterDialogIntl::FieldOrderHint, &TkfFilterDialogIntl::FieldOrderHint)
      .Str("AlphabeticLabel", &TkfFilterDialogIntl::AlphabeticLabel, &TkfFilterDialogIntl::AlphabeticLabel)
      .Str("LogicalLabel", &TkfFilterDialogIntl::LogicalLabel, &TkfFilterDialogIntl::LogicalLabel)
      .Str("AllFieldsLabel", &TkfFilterDialogIntl::AllFieldsLabel, &TkfFilterDialogIntl::AllFieldsLabel)
      .Str("SearchedFieldsLabel", &TkfFilterDialogIntl::SearchedFieldsLabel, &TkfFilterDialogIntl::SearchedFieldsLabel)
      .Str("StartingRangeLabel", &TkfFilterDialogIntl::StartingRangeLabel, &TkfFilterDialogIntl::StartingRangeLabel)
      .Str("EndingRangeLabel", &TkfFilterDialogIntl::EndingRangeLabel, &TkfFilterDialogIntl::EndingRangeLabel)
      .Str("StartingRangeHint", &TkfFilterDialogIntl::StartingRangeHint, &TkfFilterDialogIntl::StartingRangeHint)
      .Str("EndingRangeHint", &TkfFilterDialogIntl::EndingRangeHint, &TkfFilterDialogIntl::EndingRangeHint)
      .Str("BtnClearMin", &TkfFilterDialogIntl::BtnClearMin, &TkfFilterDialogIntl::BtnClearMin)
      .Str("BtnClearMax", &TkfFilterDialogIntl::BtnClearMax, &TkfFilterDialogIntl::BtnClearMax)
      .Str("BtnClearFilterValue", &TkfFilterDialogIntl::BtnClearFilterValue, &TkfFilterDialogIntl::BtnClearFilterValue)
      .Str("BtnClearMinHint", &TkfFilterDialogIntl::BtnClearMinHint, &TkfFilterDialogIntl::BtnClearMinHint)
      .Str("BtnClearMaxHint", &TkfFilterDialogIntl::BtnClearMaxHint, &TkfFilterDialogIntl::BtnClearMaxHint)
      .Str("BtnClearFilterValueHint", &TkfFilterDialogIntl::BtnClearFilterValueHint, &TkfFilterDialogIntl::BtnClearFilterValueHint)
      .Str("ByValueLabel", &TkfFilterDialogIntl::ByValueLabel, &TkfFilterDialogIntl::ByValueLabel)
      .Str("ByRangeLabel", &TkfFilterDialogIntl::ByRangeLabel, &TkfFilterDialogIntl::ByRangeLabel)
      .Str("FieldValueLabel", &TkfFilterDialogIntl::FieldValueLabel, &TkfFilterDialogIntl::FieldValueLabel)
      .Str("FieldValueHint", &TkfFilterDialogIntl::FieldValueHint, &TkfFilterDialogIntl::FieldValueHint)
      .Str("SearchTypeLabel", &TkfFilterDialogIntl::SearchTypeLabel, &TkfFilterDialogIntl::SearchTypeLabel)
      .Str("SearchTypeHint", &TkfFilterDialogIntl::SearchTypeHint, &TkfFilterDialogIntl::SearchTypeHint)
      .Str("MatchExactLabel", &TkfFilterDialogIntl::MatchExactLabel, &TkfFilterDialogIntl::MatchExactLabel)
      .Str("MatchStartLabel", &TkfFilterDialogIntl::MatchStartLabel, &TkfFilterDialogIntl::MatchStartLabel)
      .Str("MatchAnyLabel", &TkfFilterDialogIntl::MatchAnyLabel, &TkfFilterDialogIntl::MatchAnyLabel)
      .Str("CaseSensitiveLabel", &TkfFilterDialogIntl::CaseSensitiveLabel, &TkfFilterDialogIntl::CaseSensitiveLabel)
      .Str("CaseSensitiveHint", &TkfFilterDialogIntl::CaseSensitiveHint, &TkfFilterDialogIntl::CaseSensitiveHint)
      .Str("NonMatchingLabel", &TkfFilterDialogIntl::NonMatchingLabel, &TkfFilterDialogIntl::NonMatchingLabel)
      .Str("NonMatchingHint", &TkfFilterDialogIntl::NonMatchingHint, &TkfFilterDialogIntl::NonMatchingHint)
      .Str("SummaryFieldLabel", &TkfFilterDialogIntl::SummaryFieldLabel, &TkfFilterDialogIntl::SummaryFieldLabel)
      .Str("SummarySearchLabel", &TkfFilterDialogIntl::SummarySearchLabel, &TkfFilterDialogIntl::SummarySearchLabel)
      .Str("SummaryValueLabel", &TkfFilterDialogIntl::SummaryValueLabel, &TkfFilterDialogIntl::SummaryValueLabel)
      .Str("SummaryCaption", &TkfFilterDialogIntl::SummaryCaption, &TkfFilterDialogIntl::SummaryCaption)
      .Str("FieldsLabel", &TkfFilterDialogIntl::FieldsLabel, &TkfFilterDialogIntl::FieldsLabel)
      .Str("ValueRangeTabHint", &TkfFilterDialogIntl::ValueRangeTabHint, &TkfFilterDialogIntl::ValueRangeTabHint)
      .Str("AllSearchedTabHint", &TkfFilterDialogIntl::AllSearchedTabHint, &TkfFilterDialogIntl::AllSearchedTabHint)
      .StoredUnlessAsMade();
}

// A nested group, owned by TkfDBRichEditIntl and published there as MenuLabels. Form data
// therefore reaches a text through the whole path, such as RichEdit.MenuLabels.CutCaption below a
// TkfIntl, and renaming any step of the path breaks saved forms.
ORV_CLASS_IMPL_PUBLISHED(TkfRichEditMenuLabels, TkfIntlTexts) {
  // These are the captions alone; the hints for many of the same commands are entries of the
  // owning TkfDBRichEditIntl, for instance PageSetupCaption here and PageSetupHint there. A new
  // command that needs both texts therefore needs an entry in each class. The spelling of the two
  // does not always agree: SelectallCaption here goes with SelectAllHint there.
  p.Str("FileCaption", &TkfRichEditMenuLabels::FileCaption, &TkfRichEditMenuLabels::FileCaption)
      .Str("LoadCaption", &TkfRichEditMenuLabels::LoadCaption, &TkfRichEditMenuLabels::LoadCaption)
      .Str("SaveAsCaption", &TkfRichEditMenuLabels::SaveAsCaption, &TkfRichEditMenuLabels::SaveAsCaption)
      .Str("SaveExitCaption", &TkfRichEditMenuLabels::SaveExitCaption, &TkfRichEditMenuLabels::SaveExitCaption)
      .Str("PrintCaption", &TkfRichEditMenuLabels::PrintCaption, &TkfRichEditMenuLabels::PrintCaption)
      .Str("PrintPreviewCaption", &TkfRichEditMenuLabels::PrintPreviewCaption, &TkfRichEditMenuLabels::PrintPreviewCaption)
      .Str("PageSetupCaption", &TkfRichEditMenuLabels::PageSetupCaption, &TkfRichEditMenuLabels::PageSetupCaption)
      .Str("ExitCaption", &TkfRichEditMenuLabels::ExitCaption, &TkfRichEditMenuLabels::ExitCaption)
      .Str("EditCaption", &TkfRichEditMenuLabels::EditCaption, &TkfRichEditMenuLabels::EditCaption)
      .Str("UndoCaption", &TkfRichEditMenuLabels::UndoCaption, &TkfRichEditMenuLabels::UndoCaption)
      .Str("CutCaption", &TkfRichEditMenuLabels::CutCaption, &TkfRichEditMenuLabels::CutCaption)
      .Str("CopyCaption", &TkfRichEditMenuLabels::CopyCaption, &TkfRichEditMenuLabels::CopyCaption)
      .Str("PasteCaption", &TkfRichEditMenuLabels::PasteCaption, &TkfRichEditMenuLabels::PasteCaption)
      .Str("ClearCaption", &TkfRichEditMenuLabels::ClearCaption, &TkfRichEditMenuLabels::ClearCaption)
      .Str("SelectallCaption", &TkfRichEditMenuLabels::SelectallCaption, &TkfRichEditMenuLabels::SelectallCaption)
      .Str("FindCaption", &TkfRichEditMenuLabels::FindCaption, &TkfRichEditMenuLabels::FindCaption)
      .Str("FindNextCaption", &TkfRichEditMenuLabels::FindNextCaption, &TkfRichEditMenuLabels::FindNextCaption)
      .Str("ReplaceCaption", &TkfRichEditMenuLabels::ReplaceCaption, &TkfRichEditMenuLabels::ReplaceCaption)
      .Str("InsertObjectCaption", &TkfRichEditMenuLabels::InsertObjectCaption, &TkfRichEditMenuLabels::InsertObjectCaption)
      .Str("SpellCheckCaption", &TkfRichEditMenuLabels::SpellCheckCaption, &TkfRichEditMenuLabels::SpellCheckCaption)
      .Str("InsertCaption", &TkfRichEditMenuLabels::InsertCaption, &TkfRichEditMenuLabels::InsertCaption)
      .Str("RulerCaption", &TkfRichEditMenuLabels::RulerCaption, &TkfRichEditMenuLabels::RulerCaption)
      .Str("RedoCaption", &TkfRichEditMenuLabels::RedoCaption, &TkfRichEditMenuLabels::RedoCaption)
      .Str("ViewCaption", &TkfRichEditMenuLabels::ViewCaption, &TkfRichEditMenuLabels::ViewCaption)
      .Str("ToolbarCaption", &TkfRichEditMenuLabels::ToolbarCaption, &TkfRichEditMenuLabels::ToolbarCaption)
      .Str("FormatBarCaption", &TkfRichEditMenuLabels::FormatBarCaption, &TkfRichEditMenuLabels::FormatBarCaption)
      .Str("ViewStatusBarCaption", &TkfRichEditMenuLabels::ViewStatusBarCaption, &TkfRichEditMenuLabels::ViewStatusBarCaption)
      .Str("OptionsCaption", &TkfRichEditMenuLabels::OptionsCaption, &TkfRichEditMenuLabels::OptionsCaption)
      .Str("FormatCaption", &TkfRichEditMenuLabels::FormatCaption, &TkfRichEditMenuLabels::FormatCaption)
      .Str("ToolCaption", &TkfRichEditMenuLabels::ToolCaption, &TkfRichEditMenuLabels::ToolCaption)
      .Str("FontCaption", &TkfRichEditMenuLabels::FontCaption, &TkfRichEditMenuLabels::FontCaption)
      .Str("BulletStyleCaption", &TkfRichEditMenuLabels::BulletStyleCaption, &TkfRichEditMenuLabels::BulletStyleCaption)
      .Str("ParagraphCaption", &TkfRichEditMenuLabels::ParagraphCaption, &TkfRichEditMenuLabels::ParagraphCaption)
      .Str("TabsCaption", &TkfRichEditMenuLabels::TabsCaption, &TkfRichEditMenuLabels::TabsCaption)
      .Str("HelpCaption", &TkfRichEditMenuLabels::HelpCaption, &TkfRichEditMenuLabels::HelpCaption)
      .StoredUnlessAsMade();
}

// A second nested group of TkfDBRichEditIntl, published as PopupMenuLabels. It shares thirteen
// names with TkfRichEditMenuLabels, CutCaption and FindCaption among them, but holds its own
// texts, so a caption changed for one menu has to be changed for the other as well if both should
// read alike.
ORV_CLASS_IMPL_PUBLISHED(TkfRichEditPopupMenuLabels, TkfIntlTexts) {
  // BoldCaption, ItalicCaption, UnderlineCaption and ObjectPropertiesCaption exist in this group
  // and not in the menu group. A loop that carried texts from one group to the other by name would
  // miss them, and Assign refuses such a pair of classes from the start.
  p.Str("EditCaption", &TkfRichEditPopupMenuLabels::EditCaption, &TkfRichEditPopupMenuLabels::EditCaption)
      .Str("ViewCaption", &TkfRichEditPopupMenuLabels::ViewCaption, &TkfRichEditPopupMenuLabels::ViewCaption)
      .Str("CutCaption", &TkfRichEditPopupMenuLabels::CutCaption, &TkfRichEditPopupMenuLabels::CutCaption)
      .Str("CopyCaption", &TkfRichEditPopupMenuLabels::CopyCaption, &TkfRichEditPopupMenuLabels::CopyCaption)
      .Str("PasteCaption", &TkfRichEditPopupMenuLabels::PasteCaption, &TkfRichEditPopupMenuLabels::PasteCaption)
      .Str("FontCaption", &TkfRichEditPopupMenuLabels::FontCaption, &TkfRichEditPopupMenuLabels::FontCaption)
      .Str("BulletStyleCaption", &TkfRichEditPopupMenuLabels::BulletStyleCaption, &TkfRichEditPopupMenuLabels::BulletStyleCaption)
      .Str("BoldCaption", &TkfRichEditPopupMenuLabels::BoldCaption, &TkfRichEditPopupMenuLabels::BoldCaption)
      .Str("ItalicCaption", &TkfRichEditPopupMenuLabels::ItalicCaption, &TkfRichEditPopupMenuLabels::ItalicCaption)
      .Str("UnderlineCaption", &TkfRichEditPopupMenuLabels::UnderlineCaption, &TkfRichEditPopupMenuLabels::UnderlineCaption)
      .Str("ParagraphCaption", &TkfRichEditPopupMenuLabels::ParagraphCaption, &TkfRichEditPopupMenuLabels::ParagraphCaption)
      .Str("TabsCaption", &TkfRichEditPopupMenuLabels::TabsCaption, &TkfRichEditPopupMenuLabels::TabsCaption)
      .Str("FindCaption", &TkfRichEditPopupMenuLabels::FindCaption, &TkfRichEditPopupMenuLabels::FindCaption)
      .Str("ReplaceCaption", &TkfRichEditPopupMenuLabels::ReplaceCaption, &TkfRichEditPopupMenuLabels::ReplaceCaption)
      .Str("InsertObjectCaption", &TkfRichEditPopupMenuLabels::InsertObjectCaption, &TkfRichEditPopupMenuLabels::InsertObjectCaption)
      .Str("SpellCheckCaption", &TkfRichEditPopupMenuLabels::SpellCheckCaption, &TkfRichEditPopupMenuLabels::SpellCheckCaption)
      .Str("ObjectPropertiesCaption", &TkfRichEditPopupMenuLabels::ObjectPropertiesCaption, &TkfRichEditPopupMenuLabels::ObjectPropertiesCaption)
      .StoredUnlessAsMade();
}

// Published as ParagraphDialog in TkfDBRichEditIntl. The group mixes texts with one number,
// HelpContext, so a copy of it passes through both the string and the ordinal branch of Assign.
ORV_CLASS_IMPL_PUBLISHED(TkfRichEditParagraphDlg, TkfIntlTexts) {
  // Hints are present for the three indentation edits and for the alignment, while the spacing
  // entries have captions alone. The three ways of stating a spacing by amount, SpacingAtLeast,
  // SpacingExactly and SpacingMultiple, stand beside the fixed steps SpacingSingle, Spacing1_5 and
  // SpacingDouble. The underscore in Spacing1_5 takes the place of a decimal point, which an
  // identifier cannot contain, and it is part of the name in form data.
  p.Str("ParagraphDlgCaption", &TkfRichEditParagraphDlg::ParagraphDlgCaption, &TkfRichEditParagraphDlg::ParagraphDlgCaption)
      .Str("IndentationGroupBoxCaption", &TkfRichEditParagraphDlg::IndentationGroupBoxCaption, &TkfRichEditParagraphDlg::IndentationGroupBoxCaption)
      .Str("LeftEditCaption", &TkfRichEditParagraphDlg::LeftEditCaption, &TkfRichEditParagraphDlg::LeftEditCaption)
      .Str("RightEditCaption", &TkfRichEditParagraphDlg::RightEditCaption, &TkfRichEditParagraphDlg::RightEditCaption)
      .Str("FirstLineEditCaption", &TkfRichEditParagraphDlg::FirstLineEditCaption, &TkfRichEditParagraphDlg::FirstLineEditCaption)
      .Str("AlignmentCaption", &TkfRichEditParagraphDlg::AlignmentCaption, &TkfRichEditParagraphDlg::AlignmentCaption)
      .Str("LeftEditHint", &TkfRichEditParagraphDlg::LeftEditHint, &TkfRichEditParagraphDlg::LeftEditHint)
      .Str("RightEditHint", &TkfRichEditParagraphDlg::RightEditHint, &TkfRichEditParagraphDlg::RightEditHint)
      .Str("FirstLineEditHint", &TkfRichEditParagraphDlg::FirstLineEditHint, &TkfRichEditParagraphDlg::FirstLineEditHint)
      .Str("SpacingGroupCaption", &TkfRichEditParagraphDlg::SpacingGroupCaption, &TkfRichEditParagraphDlg::SpacingGroupCaption)
      .Str("BeforeParagraphCaption", &TkfRichEditParagraphDlg::BeforeParagraphCaption, &TkfRichEditParagraphDlg::BeforeParagraphCaption)
      .Str("AfterParagraphCaption", &TkfRichEditParagraphDlg::AfterParagraphCaption, &TkfRichEditParagraphDlg::AfterParagraphCaption)
      .Str("WithinParagraphCaption", &TkfRichEditParagraphDlg::WithinParagraphCaption, &TkfRichEditParagraphDlg::WithinParagraphCaption)
      .Str("WithinParagraphAtCaption", &TkfRichEditParagraphDlg::WithinParagraphAtCaption, &TkfRichEditParagraphDlg::WithinParagraphAtCaption)
      .Str("AlignmentHint", &TkfRichEditParagraphDlg::AlignmentHint, &TkfRichEditParagraphDlg::AlignmentHint)
      .Str("AlignLeft", &TkfRichEditParagraphDlg::AlignLeft, &TkfRichEditParagraphDlg::AlignLeft)
      .Str("AlignRight", &TkfRichEditParagraphDlg::AlignRight, &TkfRichEditParagraphDlg::AlignRight)
      .Str("AlignCenter", &TkfRichEditParagraphDlg::AlignCenter, &TkfRichEditParagraphDlg::AlignCenter)
      .Str("AlignJustify", &TkfRichEditParagraphDlg::AlignJustify, &TkfRichEditParagraphDlg::AlignJustify)
      .Str("SpacingSingle", &TkfRichEditParagraphDlg::SpacingSingle, &TkfRichEditParagraphDlg::SpacingSingle)
      .Str("Spacing1_5", &TkfRichEditParagraphDlg::Spacing1_5, &TkfRichEditParagraphDlg::Spacing1_5)
      .Str("SpacingDouble", &TkfRichEditParagraphDlg::SpacingDouble, &TkfRichEditParagraphDlg::SpacingDouble)
      .Str("SpacingAtLeast", &TkfRichEditParagraphDlg::SpacingAtLeast, &TkfRichEditParagraphDlg::SpacingAtLeast)
      .Str("SpacingExactly", &TkfRichEditParagraphDlg::SpacingExactly, &TkfRichEditParagraphDlg::SpacingExactly)
      .Str("SpacingMultiple", &TkfRichEditParagraphDlg::SpacingMultiple, &TkfRichEditParagraphDlg::SpacingMultiple)
      .Ord("HelpContext", &TkfRichEditParagraphDlg::HelpContext, &TkfRichEditParagraphDlg::HelpContext)
      .StoredUnlessAsMade();
}

// Published as TabDialog in TkfDBRichEditIntl. Its HelpContext is a number of its own, apart from
// the one of the paragraph dialog, so each of the two dialogs can be given a different help topic.
ORV_CLASS_IMPL_PUBLISHED(TkfRichEditTabDlg, TkfIntlTexts) {
  // The captions and hints of the buttons are named by two patterns: SetTabButtonCaption goes with
  // SetButtonHint, and ClearTabButtonCaption with ClearButtonHint, while ClearAllButtonCaption and
  // ClearAllButtonHint agree. Searching for a caption's name with its ending exchanged therefore
  // does not find every hint.
  p.Str("TabDlgCaption", &TkfRichEditTabDlg::TabDlgCaption, &TkfRichEditTabDlg::TabDlgCaption)
      .Str("TabGroupBoxCaption", &TkfRichEditTabDlg::TabGroupBoxCaption, &TkfRichEditTabDlg::TabGroupBoxCaption)
      .Str("SetTabButtonCaption", &TkfRichEditTabDlg::SetTabButtonCaption, &TkfRichEditTabDlg::SetTabButtonCaption)
      .Str("ClearTabButtonCaption", &TkfRichEditTabDlg::ClearTabButtonCaption, &TkfRichEditTabDlg::ClearTabButtonCaption)
      .Str("ClearAllButtonCaption", &TkfRichEditTabDlg::ClearAllButtonCaption, &TkfRichEditTabDlg::ClearAllButtonCaption)
      .Str("TabPositionEditHint", &TkfRichEditTabDlg::TabPositionEditHint, &TkfRichEditTabDlg::TabPositionEditHint)
      .Str("ListBoxHint", &TkfRichEditTabDlg::ListBoxHint, &TkfRichEditTabDlg::ListBoxHint)
      .Str("SetButtonHint", &TkfRichEditTabDlg::SetButtonHint, &TkfRichEditTabDlg::SetButtonHint)
      .Str("ClearButtonHint", &TkfRichEditTabDlg::ClearButtonHint, &TkfRichEditTabDlg::ClearButtonHint)
      .Str("ClearAllButtonHint", &TkfRichEditTabDlg::ClearAllButtonHint, &TkfRichEditTabDlg::ClearAllButtonHint)
      .Ord("HelpContext", &TkfRichEditTabDlg::HelpContext, &TkfRichEditTabDlg::HelpContext)
      .StoredUnlessAsMade();
}

// The rich edit group has two levels: its own hints and key-lock captions, and four nested groups
// for the menus and the two dialogs. One Assign on it copies both levels, so TkfIntl::CopyToGlobal
// needs a single call for all of these texts.
ORV_CLASS_IMPL_PUBLISHED(TkfDBRichEditIntl, TkfIntlTexts) {
  // The four Object entries differ from the rest in naming a getter and a setter function. The
  // groups behind them are held by unique_ptr, which cannot be copied like a text, and the setter
  // copies the contents instead. Adding a fifth nested group takes a member, its creation in the
  // constructor, a getter and a setter, and an Object entry in this chain; without the entry
  // Assign would not descend into it.
  p.Str("FontNameComboHint", &TkfDBRichEditIntl::FontNameComboHint, &TkfDBRichEditIntl::FontNameComboHint)
      .Str("FontSizeComboHint", &TkfDBRichEditIntl::FontSizeComboHint, &TkfDBRichEditIntl::FontSizeComboHint)
      .Str("NewButtonHint", &TkfDBRichEditIntl::NewButtonHint, &TkfDBRichEditIntl::NewButtonHint)
      .Str("LoadButtonHint", &TkfDBRichEditIntl::LoadButtonHint, &TkfDBRichEditIntl::LoadButtonHint)
      .Str("SaveAsButtonHint", &TkfDBRichEditIntl::SaveAsButtonHint, &TkfDBRichEditIntl::SaveAsButtonHint)
      .Str("PrintButtonHint", &TkfDBRichEditIntl::PrintButtonHint, &TkfDBRichEditIntl::PrintButtonHint)
      .Str("PrintPreviewButtonHint", &TkfDBRichEditIntl::PrintPreviewButtonHint, &TkfDBRichEditIntl::PrintPreviewButtonHint)
      .Str("FindButtonHint", &TkfDBRichEditIntl::FindButtonHint, &TkfDBRichEditIntl::FindButtonHint)
      .Str("CutButtonHint", &TkfDBRichEditIntl::CutButtonHint, &TkfDBRichEditIntl::CutButtonHint)
      .Str("CopyButtonHint", &TkfDBRichEditIntl::CopyButtonHint, &TkfDBRichEditIntl::CopyButtonHint)
      .Str("UndoButtonHint", &TkfDBRichEditIntl::UndoButtonHint, &TkfDBRichEditIntl::UndoButtonHint)
      .Str("RedoButtonHint", &TkfDBRichEditIntl::RedoButtonHint, &TkfDBRichEditIntl::RedoButtonHint)
      .Str("PasteButtonHint", &TkfDBRichEditIntl::PasteButtonHint, &TkfDBRichEditIntl::PasteButtonHint)
      .Str("BoldButtonHint", &TkfDBRichEditIntl::BoldButtonHint, &TkfDBRichEditIntl::BoldButtonHint)
      .Str("ColorButtonHint", &TkfDBRichEditIntl::ColorButtonHint, &TkfDBRichEditIntl::ColorButtonHint)
      .Str("UnderlineButtonHint", &TkfDBRichEditIntl::UnderlineButtonHint, &TkfDBRichEditIntl::UnderlineButtonHint)
      .Str("ItalicButtonHint", &TkfDBRichEditIntl::ItalicButtonHint, &TkfDBRichEditIntl::ItalicButtonHint)
      .Str("LeftButtonHint", &TkfDBRichEditIntl::LeftButtonHint, &TkfDBRichEditIntl::LeftButtonHint)
      .Str("CenterButtonHint", &TkfDBRichEditIntl::CenterButtonHint, &TkfDBRichEditIntl::CenterButtonHint)
      .Str("RightButtonHint", &TkfDBRichEditIntl::RightButtonHint, &TkfDBRichEditIntl::RightButtonHint)
      .Str("JustifyButtonHint", &TkfDBRichEditIntl::JustifyButtonHint, &TkfDBRichEditIntl::JustifyButtonHint)
      .Str("BulletButtonHint", &TkfDBRichEditIntl::BulletButtonHint, &TkfDBRichEditIntl::BulletButtonHint)
      .Str("NumberingButtonHint", &TkfDBRichEditIntl::NumberingButtonHint, &TkfDBRichEditIntl::NumberingButtonHint)
      .Str("HighlightButtonHint", &TkfDBRichEditIntl::HighlightButtonHint, &TkfDBRichEditIntl::HighlightButtonHint)
      .Str("FormatCaptionHint", &TkfDBRichEditIntl::FormatCaptionHint, &TkfDBRichEditIntl::FormatCaptionHint)
      .Str("SaveExitHint", &TkfDBRichEditIntl::SaveExitHint, &TkfDBRichEditIntl::SaveExitHint)
      .Str("PageSetupHint", &TkfDBRichEditIntl::PageSetupHint, &TkfDBRichEditIntl::PageSetupHint)
      .Str("ExitHint", &TkfDBRichEditIntl::ExitHint, &TkfDBRichEditIntl::ExitHint)
      .Str("ClearHint", &TkfDBRichEditIntl::ClearHint, &TkfDBRichEditIntl::ClearHint)
      .Str("SelectAllHint", &TkfDBRichEditIntl::SelectAllHint, &TkfDBRichEditIntl::SelectAllHint)
      .Str("FindNextHint", &TkfDBRichEditIntl::FindNextHint, &TkfDBRichEditIntl::FindNextHint)
      .Str("ReplaceHint", &TkfDBRichEditIntl::ReplaceHint, &TkfDBRichEditIntl::ReplaceHint)
      .Str("InsertObjectHint", &TkfDBRichEditIntl::InsertObjectHint, &TkfDBRichEditIntl::InsertObjectHint)
      .Str("SpellCheckHint", &TkfDBRichEditIntl::SpellCheckHint, &TkfDBRichEditIntl::SpellCheckHint)
      .Str("ToolbarHint", &TkfDBRichEditIntl::ToolbarHint, &TkfDBRichEditIntl::ToolbarHint)
      .Str("FormatBarHint", &TkfDBRichEditIntl::FormatBarHint, &TkfDBRichEditIntl::FormatBarHint)
      .Str("ViewStatusBarHint", &TkfDBRichEditIntl::ViewStatusBarHint, &TkfDBRichEditIntl::ViewStatusBarHint)
      .Str("OptionsHint", &TkfDBRichEditIntl::OptionsHint, &TkfDBRichEditIntl::OptionsHint)
      .Str("FontHint", &TkfDBRichEditIntl::FontHint, &TkfDBRichEditIntl::FontHint)
      .Str("ParagraphHint", &TkfDBRichEditIntl::ParagraphHint, &TkfDBRichEditIntl::ParagraphHint)
      .Str("TabsHint", &TkfDBRichEditIntl::TabsHint, &TkfDBRichEditIntl::TabsHint)
      .Object("MenuLabels", &TkfDBRichEditIntl::GetMenuLabels, &TkfDBRichEditIntl::SetMenuLabels)
      .Object("PopupMenuLabels", &TkfDBRichEditIntl::GetPopupMenuLabels, &TkfDBRichEditIntl::SetPopupMenuLabels)
      .Object("ParagraphDialog", &TkfDBRichEditIntl::GetParagraphDialog, &TkfDBRichEditIntl::SetParagraphDialog)
      .Object("TabDialog", &TkfDBRichEditIntl::GetTabDialog, &TkfDBRichEditIntl::SetTabDialog)
      .Str("CAPLockCaption", &TkfDBRichEditIntl::CAPLockCaption, &TkfDBRichEditIntl::CAPLockCaption)
      .Str("NUMLockCaption", &TkfDBRichEditIntl::NUMLockCaption, &TkfDBRichEditIntl::NUMLockCaption)
      .StoredUnlessAsMade();
}

// The nested groups must exist from the start, because the setters below use them without a test
// for null and form data writes straight into them. No code in this file replaces them later, so
// they last as long as the object that holds them.
TkfDBRichEditIntl::TkfDBRichEditIntl() : FMenuLabels(std::make_unique<TkfRichEditMenuLabels>()), FPopupMenuLabels(std::make_unique<TkfRichEditPopupMenuLabels>()), FParagraphDialog(std::make_unique<TkfRichEditParagraphDlg>()), FTabDialog(std::make_unique<TkfRichEditTabDlg>()) {}
// The unique_ptr members free the four nested groups here. A pointer to one of them obtained
// earlier must not be used after this.
TkfDBRichEditIntl::~TkfDBRichEditIntl() = default;
// This setter and the three after it copy the contents of value; the caller keeps the object
// passed in and may free it afterwards. A null value is not filtered out but goes on to Assign,
// which hands it to the base class. Copying a whole TkfDBRichEditIntl does not come through these
// setters: TkfIntlTexts::Assign works on the nested objects directly. Any further work added to a
// setter would therefore be missed by such a copy.
void TkfDBRichEditIntl::SetMenuLabels(TkfRichEditMenuLabels* value) { FMenuLabels->Assign(value); }
void TkfDBRichEditIntl::SetPopupMenuLabels(TkfRichEditPopupMenuLabels* value) { FPopupMenuLabels->Assign(value); }
void TkfDBRichEditIntl::SetParagraphDialog(TkfRichEditParagraphDlg* value) { FParagraphDialog->Assign(value); }
void TkfDBRichEditIntl::SetTabDialog(TkfRichEditTabDlg* value) { FTabDialog->Assign(value); }

// A group of texts alone, copied wholly in the string branch of Assign. It is filled from the
// SearchDialog property of a TkfIntl, and a connected form overwrites the global group with all of
// these texts, including those it never changed.
ORV_CLASS_IMPL_PUBLISHED(TkfSearchDialogIntl, TkfIntlTexts) {
  // SearchCharLabel and SearchCharShortLabel are two independent texts that share one hint,
  // SearchCharHint. The short one is not cut from the long one by any code here, so both have to
  // be translated. The same goes for StatusRecLabel and StatusOfLabel, which are stored as two
  // separate entries.
  p.Str("SearchCharLabel", &TkfSearchDialogIntl::SearchCharLabel, &TkfSearchDialogIntl::SearchCharLabel)
      .Str("SearchCharShortLabel", &TkfSearchDialogIntl::SearchCharShortLabel, &TkfSearchDialogIntl::SearchCharShortLabel)
      .Str("SearchByLabel", &TkfSearchDialogIntl::SearchByLabel, &TkfSearchDialogIntl::SearchByLabel)
      .Str("StatusRecLabel", &TkfSearchDialogIntl::StatusRecLabel, &TkfSearchDialogIntl::StatusRecLabel)
      .Str("StatusOfLabel", &TkfSearchDialogIntl::StatusOfLabel, &TkfSearchDialogIntl::StatusOfLabel)
      .Str("SearchCharHint", &TkfSearchDialogIntl::SearchCharHint, &TkfSearchDialogIntl::SearchCharHint)
      .Str("SearchByHint", &TkfSearchDialogIntl::SearchByHint, &TkfSearchDialogIntl::SearchByHint)
      .StoredUnlessAsMade();
}

ORV_CLASS_IMPL_PUBLISHED(TkfMonthCalendarIntl, TkfIntlTexts) {
  // PopupYearStart is a number among texts, so it needs Ord rather than Str and is copied by the
  // ordinal branch of Assign. The entry writes the member directly and applies no limits; keeping
  // the year within a range would take a setter function in place of the second pointer, and
  // Assign would then pass through it too.
  p.Str("PopupYearLabel", &TkfMonthCalendarIntl::PopupYearLabel, &TkfMonthCalendarIntl::PopupYearLabel)
      .Str("EnterYearPrompt", &TkfMonthCalendarIntl::EnterYearPrompt, &TkfMonthCalendarIntl::EnterYearPrompt)
      .Ord("PopupYearStart", &TkfMonthCalendarIntl::PopupYearStart, &TkfMonthCalendarIntl::PopupYearStart)
      .StoredUnlessAsMade();
}

// The group of the grid title menu. Its names are built from a family and an ending:
// NumberFiltersCaption stands for the family itself, and NumberFiltersCaptionEquals or
// NumberFiltersCaptionBetween for a choice within it. The date and text families follow the same
// pattern.
ORV_CLASS_IMPL_PUBLISHED(TkfGridTitleMenuIntl, TkfIntlTexts) {
  // The same choice has one entry for each family that offers it, so "equals" is stored three
  // times, for numbers, dates and texts, and each has to be set on its own. The date periods form
  // a regular block: next, this and last for week, month, quarter and year make twelve entries,
  // with tomorrow, today and yesterday before them. BetweenDialogCaption is shared, while the
  // limits have two sets of labels, smallest and largest or oldest and newest. The lower-case "to"
  // in the two sort names is part of the stored names.
  p.Str("SortSmallesttoLargestCaption", &TkfGridTitleMenuIntl::SortSmallesttoLargestCaption, &TkfGridTitleMenuIntl::SortSmallesttoLargestCaption)
      .Str("SortLargesttoSmallestCaption", &TkfGridTitleMenuIntl::SortLargesttoSmallestCaption, &TkfGridTitleMenuIntl::SortLargesttoSmallestCaption)
      .Str("ClearFilterCaption", &TkfGridTitleMenuIntl::ClearFilterCaption, &TkfGridTitleMenuIntl::ClearFilterCaption)
      .Str("NumberFiltersCaption", &TkfGridTitleMenuIntl::NumberFiltersCaption, &TkfGridTitleMenuIntl::NumberFiltersCaption)
      .Str("NumberFiltersCaptionEquals", &TkfGridTitleMenuIntl::NumberFiltersCaptionEquals, &TkfGridTitleMenuIntl::NumberFiltersCaptionEquals)
      .Str("NumberFiltersCaptionDoesNotEqual", &TkfGridTitleMenuIntl::NumberFiltersCaptionDoesNotEqual, &TkfGridTitleMenuIntl::NumberFiltersCaptionDoesNotEqual)
      .Str("NumberFiltersCaptionLessThan", &TkfGridTitleMenuIntl::NumberFiltersCaptionLessThan, &TkfGridTitleMenuIntl::NumberFiltersCaptionLessThan)
      .Str("NumberFiltersCaptionGreaterThan", &TkfGridTitleMenuIntl::NumberFiltersCaptionGreaterThan, &TkfGridTitleMenuIntl::NumberFiltersCaptionGreaterThan)
      .Str("NumberFiltersCaptionBetween", &TkfGridTitleMenuIntl::NumberFiltersCaptionBetween, &TkfGridTitleMenuIntl::NumberFiltersCaptionBetween)
      .Str("DateFiltersCaption", &TkfGridTitleMenuIntl::DateFiltersCaption, &TkfGridTitleMenuIntl::DateFiltersCaption)
      .Str("DateFiltersCaptionEquals", &TkfGridTitleMenuIntl::DateFiltersCaptionEquals, &TkfGridTitleMenuIntl::DateFiltersCaptionEquals)
      .Str("DateFiltersCaptionBefore", &TkfGridTitleMenuIntl::DateFiltersCaptionBefore, &TkfGridTitleMenuIntl::DateFiltersCaptionBefore)
      .Str("DateFiltersCaptionAfter", &TkfGridTitleMenuIntl::DateFiltersCaptionAfter, &TkfGridTitleMenuIntl::DateFiltersCaptionAfter)
      .Str("DateFiltersCaptionBetween", &TkfGridTitleMenuIntl::DateFiltersCaptionBetween, &TkfGridTitleMenuIntl::DateFiltersCaptionBetween)
      .Str("DateFiltersCaptionTomorrow", &TkfGridTitleMenuIntl::DateFiltersCaptionTomorrow, &TkfGridTitleMenuIntl::DateFiltersCaptionTomorrow)
      .Str("DateFiltersCaptionToday", &TkfGridTitleMenuIntl::DateFiltersCaptionToday, &TkfGridTitleMenuIntl::DateFiltersCaptionToday)
      .Str("DateFiltersCaptionYesterday", &TkfGridTitleMenuIntl::DateFiltersCaptionYesterday, &TkfGridTitleMenuIntl::DateFiltersCaptionYesterday)
      .Str("DateFiltersCaptionNextWeek", &TkfGridTitleMenuIntl::DateFiltersCaptionNextWeek, &TkfGridTitleMenuIntl::DateFiltersCaptionNextWeek)
      .Str("DateFiltersCaptionThisWeek", &TkfGridTitleMenuIntl::DateFiltersCaptionThisWeek, &TkfGridTitleMenuIntl::DateFiltersCaptionThisWeek)
      .Str("DateFiltersCaptionLastWeek", &TkfGridTitleMenuIntl::DateFiltersCaptionLastWeek, &TkfGridTitleMenuIntl::DateFiltersCaptionLastWeek)
      .Str("DateFiltersCaptionNextMonth", &TkfGridTitleMenuIntl::DateFiltersCaptionNextMonth, &TkfGridTitleMenuIntl::DateFiltersCaptionNextMonth)
      .Str("DateFiltersCaptionThisMonth", &TkfGridTitleMenuIntl::DateFiltersCaptionThisMonth, &TkfGridTitleMenuIntl::DateFiltersCaptionThisMonth)
      .Str("DateFiltersCaptionLastMonth", &TkfGridTitleMenuIntl::DateFiltersCaptionLastMonth, &TkfGridTitleMenuIntl::DateFiltersCaptionLastMonth)
      .Str("DateFiltersCaptionNextQuarter", &TkfGridTitleMenuIntl::DateFiltersCaptionNextQuarter, &TkfGridTitleMenuIntl::DateFiltersCaptionNextQuarter)
      .Str("DateFiltersCaptionThisQuarter", &TkfGridTitleMenuIntl::DateFiltersCaptionThisQuarter, &TkfGridTitleMenuIntl::DateFiltersCaptionThisQuarter)
      .Str("DateFiltersCaptionLastQuarter", &TkfGridTitleMenuIntl::DateFiltersCaptionLastQuarter, &TkfGridTitleMenuIntl::DateFiltersCaptionLastQuarter)
      .Str("DateFiltersCaptionNextYear", &TkfGridTitleMenuIntl::DateFiltersCaptionNextYear, &TkfGridTitleMenuIntl::DateFiltersCaptionNextYear)
      .Str("DateFiltersCaptionThisYear", &TkfGridTitleMenuIntl::DateFiltersCaptionThisYear, &TkfGridTitleMenuIntl::DateFiltersCaptionThisYear)
      .Str("DateFiltersCaptionLastYear", &TkfGridTitleMenuIntl::DateFiltersCaptionLastYear, &TkfGridTitleMenuIntl::DateFiltersCaptionLastYear)
      .Str("TextFiltersCaption", &TkfGridTitleMenuIntl::TextFiltersCaption, &TkfGridTitleMenuIntl::TextFiltersCaption)
      .Str("TextFiltersCaptionEquals", &TkfGridTitleMenuIntl::TextFiltersCaptionEquals, &TkfGridTitleMenuIntl::TextFiltersCaptionEquals)
      .Str("TextFiltersCaptionDoesNotEqual", &TkfGridTitleMenuIntl::TextFiltersCaptionDoesNotEqual, &TkfGridTitleMenuIntl::TextFiltersCaptionDoesNotEqual)
      .Str("TextFiltersCaptionStartsWith", &TkfGridTitleMenuIntl::TextFiltersCaptionStartsWith, &TkfGridTitleMenuIntl::TextFiltersCaptionStartsWith)
      .Str("TextFiltersCaptionDoesNotStartWith", &TkfGridTitleMenuIntl::TextFiltersCaptionDoesNotStartWith, &TkfGridTitleMenuIntl::TextFiltersCaptionDoesNotStartWith)
      .Str("TextFiltersCaptionContains", &TkfGridTitleMenuIntl::TextFiltersCaptionContains, &TkfGridTitleMenuIntl::TextFiltersCaptionContains)
      .Str("TextFiltersCaptionDoesNotContain", &TkfGridTitleMenuIntl::TextFiltersCaptionDoesNotContain, &TkfGridTitleMenuIntl::TextFiltersCaptionDoesNotContain)
      .Str("ClearGroupByCaption", &TkfGridTitleMenuIntl::ClearGroupByCaption, &TkfGridTitleMenuIntl::ClearGroupByCaption)
      .Str("GroupByCaption", &TkfGridTitleMenuIntl::GroupByCaption, &TkfGridTitleMenuIntl::GroupByCaption)
      .Str("ColumnsCaption", &TkfGridTitleMenuIntl::ColumnsCaption, &TkfGridTitleMenuIntl::ColumnsCaption)
      .Str("ColumnsCaptionRemove", &TkfGridTitleMenuIntl::ColumnsCaptionRemove, &TkfGridTitleMenuIntl::ColumnsCaptionRemove)
      .Str("ColumnsCaptionAddAfter", &TkfGridTitleMenuIntl::ColumnsCaptionAddAfter, &TkfGridTitleMenuIntl::ColumnsCaptionAddAfter)
      .Str("ColumnsCaptionAddBefore", &TkfGridTitleMenuIntl::ColumnsCaptionAddBefore, &TkfGridTitleMenuIntl::ColumnsCaptionAddBefore)
      .Str("BetweenDialogLargestCaption", &TkfGridTitleMenuIntl::BetweenDialogLargestCaption, &TkfGridTitleMenuIntl::BetweenDialogLargestCaption)
      .Str("BetweenDialogSmallestCaption", &TkfGridTitleMenuIntl::BetweenDialogSmallestCaption, &TkfGridTitleMenuIntl::BetweenDialogSmallestCaption)
      .Str("BetweenDialogOldestCaption", &TkfGridTitleMenuIntl::BetweenDialogOldestCaption, &TkfGridTitleMenuIntl::BetweenDialogOldestCaption)
      .Str("BetweenDialogNewestCaption", &TkfGridTitleMenuIntl::BetweenDialogNewestCaption, &TkfGridTitleMenuIntl::BetweenDialogNewestCaption)
      .Str("BetweenDialogCaption", &TkfGridTitleMenuIntl::BetweenDialogCaption, &TkfGridTitleMenuIntl::BetweenDialogCaption)
      .Str("SelectColumnsDialogCaption", &TkfGridTitleMenuIntl::SelectColumnsDialogCaption, &TkfGridTitleMenuIntl::SelectColumnsDialogCaption)
      .StoredUnlessAsMade();
}

// The group of the locate dialog. It has hints for the three match choices, MatchExactHint,
// MatchStartHint and MatchAnyHint, which the filter dialog group lacks although it has the
// matching labels.
ORV_CLASS_IMPL_PUBLISHED(TkfLocateDialogIntl, TkfIntlTexts) {
  // BtnCancel and BtnClose are two entries, so the dialog can show either text. BtnCancel is also
  // separate from BtnCancelCaption of TkfIntl, the text CreateIntlDialogButton puts on its Cancel
  // button: changing that one does not change this one. A hint is registered for BtnFirst and
  // BtnNext, but none for BtnCancel or BtnClose.
  p.Str("FieldValueLabel", &TkfLocateDialogIntl::FieldValueLabel, &TkfLocateDialogIntl::FieldValueLabel)
      .Str("SearchTypeLabel", &TkfLocateDialogIntl::SearchTypeLabel, &TkfLocateDialogIntl::SearchTypeLabel)
      .Str("CaseSensitiveLabel", &TkfLocateDialogIntl::CaseSensitiveLabel, &TkfLocateDialogIntl::CaseSensitiveLabel)
      .Str("MatchExactLabel", &TkfLocateDialogIntl::MatchExactLabel, &TkfLocateDialogIntl::MatchExactLabel)
      .Str("MatchStartLabel", &TkfLocateDialogIntl::MatchStartLabel, &TkfLocateDialogIntl::MatchStartLabel)
      .Str("MatchAnyLabel", &TkfLocateDialogIntl::MatchAnyLabel, &TkfLocateDialogIntl::MatchAnyLabel)
      .Str("FieldsLabel", &TkfLocateDialogIntl::FieldsLabel, &TkfLocateDialogIntl::FieldsLabel)
      .Str("BtnFirst", &TkfLocateDialogIntl::BtnFirst, &TkfLocateDialogIntl::BtnFirst)
      .Str("BtnNext", &TkfLocateDialogIntl::BtnNext, &TkfLocateDialogIntl::BtnNext)
      .Str("BtnCancel", &TkfLocateDialogIntl::BtnCancel, &TkfLocateDialogIntl::BtnCancel)
      .Str("BtnClose", &TkfLocateDialogIntl::BtnClose, &TkfLocateDialogIntl::BtnClose)
      .Str("FieldValueHint", &TkfLocateDialogIntl::FieldValueHint, &TkfLocateDialogIntl::FieldValueHint)
      .Str("CaseSensitiveHint", &TkfLocateDialogIntl::CaseSensitiveHint, &TkfLocateDialogIntl::CaseSensitiveHint)
      .Str("MatchExactHint", &TkfLocateDialogIntl::MatchExactHint, &TkfLocateDialogIntl::MatchExactHint)
      .Str("MatchStartHint", &TkfLocateDialogIntl::MatchStartHint, &TkfLocateDialogIntl::MatchStartHint)
      .Str("MatchAnyHint", &TkfLocateDialogIntl::MatchAnyHint, &TkfLocateDialogIntl::MatchAnyHint)
      .Str("BtnFirstHint", &TkfLocateDialogIntl::BtnFirstHint, &TkfLocateDialogIntl::BtnFirstHint)
      .Str("BtnNextHint", &TkfLocateDialogIntl::BtnNextHint, &TkfLocateDialogIntl::BtnNextHint)
      .Str("FieldNameHint", &TkfLocateDialogIntl::FieldNameHint, &TkfLocateDialogIntl::FieldNameHint)
      .StoredUnlessAsMade();
}

// A nested group, owned by TkfDBNavigatorIntl and published there as Hints. In form data a text is
// found under the Navigator property of TkfIntl, for example as Navigator.Hints.FirstHint.
ORV_CLASS_IMPL_PUBLISHED(TkfDBNavigatorIntlHints, TkfIntlTexts) {
  // LocateDialogHint, FilterDialogHint and SearchDialogHint belong to the navigator although they
  // name dialogs; the texts shown inside those dialogs are in the groups of the dialogs
  // themselves. Page moves and bookmarks have two entries each, and changing one of a pair, such
  // as SaveBookmarkHint, leaves RestoreBookmarkHint as it was.
  p.Str("FirstHint", &TkfDBNavigatorIntlHints::FirstHint, &TkfDBNavigatorIntlHints::FirstHint)
      .Str("PriorHint", &TkfDBNavigatorIntlHints::PriorHint, &TkfDBNavigatorIntlHints::PriorHint)
      .Str("NextHint", &TkfDBNavigatorIntlHints::NextHint, &TkfDBNavigatorIntlHints::NextHint)
      .Str("LastHint", &TkfDBNavigatorIntlHints::LastHint, &TkfDBNavigatorIntlHints::LastHint)
      .Str("InsertHint", &TkfDBNavigatorIntlHints::InsertHint, &TkfDBNavigatorIntlHints::InsertHint)
      .Str("DeleteHint", &TkfDBNavigatorIntlHints::DeleteHint, &TkfDBNavigatorIntlHints::DeleteHint)
      .Str("EditHint", &TkfDBNavigatorIntlHints::EditHint, &TkfDBNavigatorIntlHints::EditHint)
      .Str("PostHint", &TkfDBNavigatorIntlHints::PostHint, &TkfDBNavigatorIntlHints::PostHint)
      .Str("CancelHint", &TkfDBNavigatorIntlHints::CancelHint, &TkfDBNavigatorIntlHints::CancelHint)
      .Str("RefreshHint", &TkfDBNavigatorIntlHints::RefreshHint, &TkfDBNavigatorIntlHints::RefreshHint)
      .Str("PriorPageHint", &TkfDBNavigatorIntlHints::PriorPageHint, &TkfDBNavigatorIntlHints::PriorPageHint)
      .Str("NextPageHint", &TkfDBNavigatorIntlHints::NextPageHint, &TkfDBNavigatorIntlHints::NextPageHint)
      .Str("SaveBookmarkHint", &TkfDBNavigatorIntlHints::SaveBookmarkHint, &TkfDBNavigatorIntlHints::SaveBookmarkHint)
      .Str("RestoreBookmarkHint", &TkfDBNavigatorIntlHints::RestoreBookmarkHint, &TkfDBNavigatorIntlHints::RestoreBookmarkHint)
      .Str("RecordViewDialogHint", &TkfDBNavigatorIntlHints::RecordViewDialogHint, &TkfDBNavigatorIntlHints::RecordViewDialogHint)
      .Str("LocateDialogHint", &TkfDBNavigatorIntlHints::LocateDialogHint, &TkfDBNavigatorIntlHints::LocateDialogHint)
      .Str("FilterDialogHint", &TkfDBNavigatorIntlHints::FilterDialogHint, &TkfDBNavigatorIntlHints::FilterDialogHint)
      .Str("SearchDialogHint", &TkfDBNavigatorIntlHints::SearchDialogHint, &TkfDBNavigatorIntlHints::SearchDialogHint)
      .StoredUnlessAsMade();
}

ORV_CLASS_IMPL_PUBLISHED(TkfDBNavigatorIntl, TkfIntlTexts) {
  // The delete question is kept at the outer level, apart from the hints, so replacing the hints
  // through SetHints does not touch it. Assign on the outer group copies both.
  p.Str("ConfirmDeleteMessage", &TkfDBNavigatorIntl::ConfirmDeleteMessage, &TkfDBNavigatorIntl::ConfirmDeleteMessage)
      .Object("Hints", &TkfDBNavigatorIntl::GetHints, &TkfDBNavigatorIntl::SetHints)
      .StoredUnlessAsMade();
}

// Made at once because SetHints, and form data that names a hint, rely on the object being there.
// Assign depends on it as well: with a null group on this side it would leave the hints out
// without any error.
TkfDBNavigatorIntl::TkfDBNavigatorIntl() : FHints(std::make_unique<TkfDBNavigatorIntlHints>()) {}
TkfDBNavigatorIntl::~TkfDBNavigatorIntl() = default;
// Copies the texts and leaves value with its owner, so one set of hints can be given to several
// navigator groups, and later changes to that set do not reach them.
void TkfDBNavigatorIntl::SetHints(TkfDBNavigatorIntlHints* value) { FHints->Assign(value); }

ORV_CLASS_IMPL_PUBLISHED(TkfADOIntl, TkfIntlTexts) {
  // A single switch, kept as a group so that TkfIntl can hold and copy it like the others. It is
  // independent of UseLocateMethodForSearch in TkfIntl, which CopyToGlobal copies as a plain
  // member; setting one leaves the other alone. As an Ord entry it goes through the ordinal branch
  // of Assign, and a false value is copied just as a true one is.
  p.Ord("UseLocateWhenFindingValue", &TkfADOIntl::UseLocateWhenFindingValue, &TkfADOIntl::UseLocateWhenFindingValue);
}
