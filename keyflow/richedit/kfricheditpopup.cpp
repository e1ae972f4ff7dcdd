// The rich edit's own popup menu: its items, which of them the options, the
// read-only state and the selection show, enable and check each time it
// opens, and what choosing them does. Embedded objects: their commands tell
// the user that such objects are not available on this system.
#include <functional>
#include <initializer_list>

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfricheditolecallback.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Menus.h"

namespace {

constexpr const char16_t* kObjectsNotAvailable = u"Embedded objects are not available on this system.";

bool AnyOf(const TkfRichEditPopupOptions& options, std::initializer_list<TkfRichEditPopupOption> which) {
  for (TkfRichEditPopupOption o : which)
    if (options.Contains(o)) return true;
  return false;
}

// Walks the options by number up to the spell check, so it depends on the enumeration following
// the menu from top to bottom. An option declared after the spell check would not be counted.
bool AnyFrom(const TkfRichEditPopupOptions& options, int first) {
  for (int o = first; o <= rpoPopupMSWordSpellCheck; ++o)
    if (options.Contains(static_cast<TkfRichEditPopupOption>(o))) return true;
  return false;
}

}  // namespace

IRichEditOleCallback* TkfCustomRichEdit::GetRichEditOleCallback() const { return FRichEditOleCallback; }

// Items appear in the order of the add calls, and each add also fills the member that the other
// popup methods use. The control owns the menu and its items.
void TkfCustomRichEdit::CreatePopupMenu() {
  DefaultPopupMenu = CreateComponent<TPopupMenu>(this);
  DefaultPopupMenu->OnPopup = [this](TObject* sender) { PopupMenuPopup(sender); };
  auto add = [this](TMenuItem*& item, TNotifyEvent click = nullptr) {
    item = CreateComponent<TMenuItem>(this);
    item->OnClick = std::move(click);
    DefaultPopupMenu->GetItems()->Add(item);
  };
  // The style items apply the opposite of their check mark, then show it.
  auto toggle = [](TMenuItem* item, const std::function<void(bool)>& set) {
    set(!item->GetChecked());
    item->SetChecked(!item->GetChecked());
  };
  add(PopupEdit, [this](TObject*) { Execute(); });
  add(PopupSep1);
  add(PopupCut, [this](TObject*) { CutToClipboard(); });
  add(PopupCopy, [this](TObject*) { CopyToClipboard(); });
  add(PopupPaste, [this](TObject*) { PasteFromClipboard(); });
  add(PopupSep2);
  // toggle is captured by copy because the handler runs long after this function has returned. The
  // item is read from its member at the click, so its check mark is the one set at the last
  // opening.
  add(PopupBold, [this, toggle](TObject*) { toggle(PopupBold, [this](bool on) { SetBold(on); }); });
  add(PopupItalic, [this, toggle](TObject*) { toggle(PopupItalic, [this](bool on) { SetItalic(on); }); });
  add(PopupUnderline, [this, toggle](TObject*) { toggle(PopupUnderline, [this](bool on) { SetUnderline(on); }); });
  add(PopupSep3);
  add(PopupFont, [this](TObject*) { ExecuteFontDialog(); });
  add(PopupBullet, [this, toggle](TObject*) { toggle(PopupBullet, [this](bool on) { SetBullet(on); }); });
  add(PopupParagraph, [this](TObject*) { ExecuteParagraphDialog(); });
  add(PopupTabs, [this](TObject*) { ExecuteTabDialog(); });
  add(PopupSep4);
  add(PopupFind, [this](TObject*) { ExecuteFindDialog(); });
  add(PopupReplace, [this](TObject*) { ExecuteReplaceDialog(); });
  add(PopupSep5);
  add(PopupInsertObject, [this](TObject*) { InsertObjectDialog(); });
  add(PopupSpellCheck, [this](TObject*) { MSWordSpellChecker(); });
  // Has to come last, as it writes to every item created above.
  SetPopupCaptions();
}

void TkfCustomRichEdit::SetPopupCaptions() {
  // Allows a call before the menu exists; CreatePopupMenu sets the captions itself later.
  if (!DefaultPopupMenu) return;
  const TkfRichEditPopupMenuLabels* labels = kfGlobalIntl()->GetRichEdit()->GetPopupMenuLabels();
  PopupEdit->SetCaption(labels->EditCaption);
  PopupCut->SetCaption(labels->CutCaption);
  PopupCopy->SetCaption(labels->CopyCaption);
  PopupPaste->SetCaption(labels->PasteCaption);
  PopupBold->SetCaption(labels->BoldCaption);
  PopupItalic->SetCaption(labels->ItalicCaption);
  PopupUnderline->SetCaption(labels->UnderlineCaption);
  PopupFont->SetCaption(labels->FontCaption);
  PopupBullet->SetCaption(labels->BulletStyleCaption);
  PopupParagraph->SetCaption(labels->ParagraphCaption);
  PopupTabs->SetCaption(labels->TabsCaption);
  PopupFind->SetCaption(labels->FindCaption);
  PopupReplace->SetCaption(labels->ReplaceCaption);
  PopupInsertObject->SetCaption(labels->InsertObjectCaption);
  PopupSpellCheck->SetCaption(labels->SpellCheckCaption);
  // A caption of a single dash is what makes a menu item a separator line.
  for (TMenuItem* sep : {PopupSep1, PopupSep2, PopupSep3, PopupSep4, PopupSep5}) sep->SetCaption(u"-");
}

// Runs through OnPopup at each opening. It first narrows a copy of the options, then derives
// visibility, separators, enabled states and check marks from it, so the control's own options
// stay as they were set.
void TkfCustomRichEdit::PopupMenuPopup(TObject*) {
  BeforePopup = false;
  TkfRichEditPopupOptions t = GetPopupOptions();
  // The spell check stays only for the named class and its descendants, or when a handler is
  // assigned to do the work.
  if (!kfObjectInheritsFrom(this, u"TkfDBRichEditMSWord") && !OnSpellCheck) t.Exclude(rpoPopupMSWordSpellCheck);
  const TkfRichEditPopupMenuLabels* labels = kfGlobalIntl()->GetRichEdit()->GetPopupMenuLabels();
  const bool readOnly = GetReadOnly();
  // Read-only keeps the options that are both set and in this list: cut, bold and find become cut
  // and find. Cut and paste remain visible but are disabled further down.
  if (readOnly) {
    TkfRichEditPopupOptions kept;
    for (TkfRichEditPopupOption o : {rpoPopupEdit, rpoPopupCut, rpoPopupCopy, rpoPopupPaste, rpoPopupFind})
      if (t.Contains(o)) kept.Include(o);
    t = kept;
  }
  // Written at each opening, because the read-only state may have changed since the last one.
  PopupEdit->SetCaption(readOnly ? labels->ViewCaption : labels->EditCaption);

  // The insert-object item is left out because its visibility depends on more than its option.
  const std::pair<TMenuItem*, TkfRichEditPopupOption> items[] = {
      {PopupEdit, rpoPopupEdit},           {PopupCut, rpoPopupCut},
      {PopupCopy, rpoPopupCopy},           {PopupPaste, rpoPopupPaste},
      {PopupBold, rpoPopupBold},           {PopupItalic, rpoPopupItalic},
      {PopupUnderline, rpoPopupUnderline}, {PopupFont, rpoPopupFont},
      {PopupBullet, rpoPopupBullet},       {PopupParagraph, rpoPopupParagraph},
      {PopupTabs, rpoPopupTabs},           {PopupFind, rpoPopupFind},
      {PopupReplace, rpoPopupReplace},     {PopupSpellCheck, rpoPopupMSWordSpellCheck},
  };
  for (const auto& [item, option] : items) item->SetVisible(t.Contains(option));
  // Every control here works without embedded objects.
  const bool objects = false;
  PopupInsertObject->SetVisible(objects && t.Contains(rpoPopupInsertObject));
  const bool findOrReplace = AnyOf(t, {rpoPopupFind, rpoPopupReplace});
  // A separator needs something on both sides. With only bold, font and find set, the third and
  // fourth show and the others stay hidden. The visibility of PopupEdit is read here, so the loop
  // above must have run.
  PopupSep1->SetVisible(PopupEdit->GetVisible() && AnyFrom(t, rpoPopupCut));
  PopupSep2->SetVisible(AnyOf(t, {rpoPopupCut, rpoPopupCopy, rpoPopupPaste}) && AnyFrom(t, rpoPopupBold));
  PopupSep3->SetVisible(AnyOf(t, {rpoPopupBold, rpoPopupItalic, rpoPopupUnderline}) && AnyFrom(t, rpoPopupFont));
  PopupSep4->SetVisible(AnyOf(t, {rpoPopupFont, rpoPopupBullet, rpoPopupParagraph, rpoPopupTabs}) &&
                        (findOrReplace || objects || t.Contains(rpoPopupMSWordSpellCheck)));
  // With no insert-object item, this line goes too, and the spell check joins the find and replace
  // group.
  PopupSep5->SetVisible(objects && findOrReplace);

  // Cut and copy depend on the same test, but copy leaves the text alone and so stays available in
  // a read-only control.
  PopupCut->SetEnabled(CanCut() && !readOnly);
  PopupCopy->SetEnabled(CanCut());
  PopupPaste->SetEnabled(!readOnly && CanPaste());

  // The marks must match the selection before the menu shows, because a click applies the opposite
  // of what is checked. Any numbering other than bullets counts as unchecked, so choosing the item
  // then turns bullets on.
  PopupBullet->SetChecked(GetNumbering() == renBullet);
  const TFontStyles style = GetSelAttributes()->GetStyle();
  PopupBold->SetChecked(style.Contains(fsBold));
  PopupItalic->SetChecked(style.Contains(fsItalic));
  PopupUnderline->SetChecked(style.Contains(fsUnderline));
}

TPopupMenu* TkfCustomRichEdit::GetPopupMenu() {
  TPopupMenu* menu = TCustomRichEdit::GetPopupMenu();
  // Set at each request, since one menu can serve several controls and its handlers need to know
  // which one opened it. Without a menu, nullptr is passed on.
  if (menu) menu->SetPopupComponent(this);
  // No embedded object can be selected here, so the menu gets no object items.
  return menu;
}

// False tells the caller that nothing was inserted; the message has already been shown by then.
bool TkfCustomRichEdit::InsertObjectDialog() {
  MessageDlg(kObjectsNotAvailable, mtInformation, TMsgDlgButtons{mbOK});
  return false;
}

// Gives the same answer as InsertObjectDialog: a message, then false because no properties were
// changed.
bool TkfCustomRichEdit::ObjectPropertiesDialog() {
  MessageDlg(kObjectsNotAvailable, mtInformation, TMsgDlgButtons{mbOK});
  return false;
}
