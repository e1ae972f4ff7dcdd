// The rich edit's editor window (Execute), its paragraph and tab dialogs,
// spell checking, printing through the word processor and the start and
// stop of the monitor thread (kfmswordmonitor).
#include <algorithm>
#include <memory>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/edits/kftrackicon.h"
#include "keyflow/richedit/kfdbrichedit.h"
#include "keyflow/richedit/kfmswordmonitor.h"
#include "keyflow/richedit/kfrichform.h"
#include "keyflow/richedit/kfrichparadlg.h"
#include "keyflow/richedit/kfrichtabdlg.h"
#include "keyflow/richedit/kfrulerpanel.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/data/DBFields.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

// Opens a modal window on a copy of the control's content and brings the result back when the user
// confirms. Execute builds the ruler and an editor inside the form, copies the control's settings
// to it and shows the window; the form's show event then loads the text. On OK a modified text
// goes to the bound field, or to the control itself when there is none. The word processor
// routines work separately: printing passes the content on in a temporary file, and monitoring
// runs in a thread that frees itself.
constexpr int kEditorWidth = 595;
constexpr int kEditorHeight = 330;
constexpr int kEditorTopBelowRuler = 62;
constexpr const char16_t* kTempFileFailed = u"Fail to create temporary file.";

// The editor's class: the caller's own when it is a data-aware rich edit.
TkfDBRichEdit* NewEditorLike(TkfCustomRichEdit* control, TComponent* owner) {
  if (dynamic_cast<TkfDBRichEdit*>(control)) {
    TObject* made = CreateInstance(control->ClassType(), owner);
    if (auto* editor = dynamic_cast<TkfDBRichEdit*>(made)) return editor;
    // An instance of some other type is of no use as an editor. It is deleted, and the standard
    // class below takes its place.
    delete made;
  }
  return CreateComponent<TkfDBRichEdit>(owner);
}

// The editor's content written into the field it was opened on.
void WriteBack(TkfCustomRichEdit* editor, TField* field) {
  auto* blob = dynamic_cast<TBlobField*>(field);
  // A wide memo is a blob field too, so it must be tested before the general blob case. It takes
  // the saved stream as a string, decoded from UTF-8, where other blobs take the content directly.
  if (blob && blob->GetBlobType() == ftWideMemo) {
    TMemoryStream stream;
    editor->ILines()->SaveToStream(&stream, TEncoding::UTF8);
    field->SetAsString(Utf8ToString(
        std::string(static_cast<const char*>(stream.GetMemory()), static_cast<std::size_t>(stream.GetSize()))));
  } else if (blob) {
    editor->CopyRichEdittoBlob(field);
  } else {
    // A field of another type holds the text without its formats.
    field->SetAsString(editor->GetText());
  }
}

// Remembers the cursor without changing it. Execute sets the hourglass and the form's show event
// sets the default cursor, and this object still brings back the one from before both.
class TCursorKeeper {
 public:
  TCursorKeeper() : FSaved(Screen ? Screen->GetCursor() : crDefault) {}
  ~TCursorKeeper() {
    if (Screen) Screen->SetCursor(FSaved);
  }
  TCursorKeeper(const TCursorKeeper&) = delete;
  TCursorKeeper& operator=(const TCursorKeeper&) = delete;

 private:
  TCursor FSaved;
};

}  // namespace

bool TkfCustomRichEdit::ExecuteParagraphDialog() { return kfExecuteRichParagraphDialog(this); }

void TkfCustomRichEdit::ExecuteTabDialog() { kfExecuteRichTabDialog(this); }

void TkfCustomRichEdit::DblClick() {
  TCustomRichEdit::DblClick();
  // The grid is recognised by its class name, so this code needs no grid header.
  if (GetParent() && kfObjectInheritsFrom(GetParent(), u"TkfDBGrid")) Execute();
}

bool TkfCustomRichEdit::Execute() {
  TCursorKeeper cursor;
  std::unique_ptr<TkfRichEditForm> form(CreateComponent<TkfRichEditForm>(Application));
  // Declared after the form, this guard runs before the form is destroyed, while the editor it
  // clears is still alive. It also resets the two pointers when an exception ends Execute.
  struct Reset {
    TkfCustomRichEdit* self;
    ~Reset() {
      if (self->DialogRichEdit) self->DialogRichEdit->ILines()->Clear();
      self->DialogRichEdit = nullptr;
      self->RichEditForm = nullptr;
    }
  } reset{this};
  RichEditForm = form.get();
  if (Screen) Screen->SetCursor(crHourGlass);
  LoadMemo();

  // The ruler and its marks belong to the window: they go with it.
  kfRegisterRulerBitmaps();
  auto* ruler = CreateComponent<TkfRulerPanel>(form.get());
  form->RulerPanel = ruler;
  ruler->SetName(u"RulerPanel");
  ruler->SetParent(form.get());
  ruler->SetTop(form->FormatBar->GetTop() + form->FormatBar->GetHeight() + 10);
  ruler->SetHeight(Screen && Screen->GetPixelsPerInch() < 97 ? 25 : 27);
  // Aligning to the top for a moment stretches the ruler across the form, and the rectangle is
  // computed from that. Alignment is then released because FormResize places the ruler by hand.
  ruler->SetAlign(alTop);
  ruler->SetBevelOuter(bvNone);
  ruler->ResetRulerRect();
  ruler->SetAlign(alNone);
  if (EffectiveEditWidth() == rewPrinterSize) ruler->UpdateSize(this);
  else ruler->SetWidth(form->GetWidth());
  ruler->ResetRulerRect();

  // Creates one drag mark and returns half its width. The limits are shifted by that half so that
  // the mark's centre, not its left edge, stops at the ends of the ruler: with the ruler starting
  // at 10 and a mark 9 wide, the half is 4 and the minimum is 6. RulerRect must be up to date
  // before this is called.
  const auto mark = [&](TkfTrackIcon*& m, const char16_t* name, const char16_t* bitmap) {
    m = CreateComponent<TkfTrackIcon>(form.get());
    m->SetName(name);
    m->SetParent(ruler);
    m->SetBitmapName(bitmap);
    const int w = m->GetWidth() / 2;
    m->SetMinValue(ruler->RulerRect.left - w);
    m->SetMaxValue(ruler->RulerRect.right - w);
    m->OnEndDrag = [ruler](TObject* s) { ruler->UpdateRulerProp(s); };
    return w;
  };
  int w = mark(ruler->LeftDragButton, u"LeftDragButton", u"kfRulerUp");
  ruler->LeftDragButton->SetLeft(ruler->RulerRect.left - w);
  ruler->LeftDragButton->SetTop(ruler->RulerRect.bottom - ruler->LeftDragButton->GetHeight() + 4);
  w = mark(ruler->RightDragButton, u"RightDragButton", u"kfRulerUp");
  ruler->RightDragButton->SetLeft(ruler->RulerRect.right - w);
  ruler->RightDragButton->SetTop(ruler->RulerRect.bottom - ruler->RightDragButton->GetHeight() + 4);
  w = mark(ruler->FirstLineDragButton, u"FirstLineDragButton", u"kfRulerDown");
  ruler->FirstLineDragButton->SetLeft(ruler->RulerRect.left - w + 10);
  ruler->FirstLineDragButton->SetTop(ruler->RulerRect.top - 2);

  TkfDBRichEdit* editor = NewEditorLike(this, form.get());
  // The form's own handlers work through RichEdit1. FormResize does nothing until it is set, so
  // sizing the form earlier does no harm.
  form->RichEdit1 = editor;
  DialogRichEdit = editor;
  editor->SetMSVersion(GetMSVersion());
  editor->SetOleOptions(GetOleOptions());
  editor->SetWordWrap(GetWordWrap());
  editor->SetPrintPreviewCaption(GetPrintPreviewCaption());
  editor->SetScrollBars(ssVertical);
  editor->SetParent(form.get());
  editor->SetBounds(0, ruler->GetHeight() + kEditorTopBelowRuler, kEditorWidth, kEditorHeight);
  editor->SetHideSelection(false);
  editor->SetTabOrder(3);
  editor->SetWantTabs(true);
  editor->SetWantReturns(true);
  TkfRichEditForm* f = form.get();
  editor->OnSelectionChange = [f](TObject* s) { f->RichEdit1SelectionChange(s); };
  editor->SetPopupOptions(TkfRichEditPopupOptions{rpoPopupCut, rpoPopupCopy, rpoPopupPaste, rpoPopupFont,
                                                  rpoPopupBullet, rpoPopupParagraph});
  editor->SetEditorCaption(u"Edit Rich Text");
  editor->SetName(u"RichEdit1");
  form->SetActiveControl(editor);
  form->SetCaption(GetEditorCaption());
  editor->GetFont()->Assign(GetFont());
  TTextAttributes* def = editor->GetDefAttributes();
  def->SetName(GetFont()->GetName());
  def->SetStyle(GetFont()->GetStyle());
  def->SetColor(GetFont()->GetColor());
  def->SetSize(GetFont()->GetSize());
  // On the way in, headers, footers and their handlers are copied as well. On the way back, after
  // OK, only margins, page size and orientation are.
  kfCopyRichPrintSettings(this, editor, true);
  editor->OnInitDialog = OnInitDialog;
  editor->OnSpellCheck = OnSpellCheck;
  editor->OnURLOpen = OnURLOpen;
  editor->SetAutoURLDetect(GetAutoURLDetect());
  editor->SetMeasurementUnits(GetMeasurementUnits());
  editor->SetEditWidth(GetEditWidth());
  editor->SetHighlightColor(GetHighlightColor());
  editor->SetMaxLength(GetMaxLength());
  editor->SetSelStart(GetSelStart());
  if (GetEditorOptions().Contains(reoUseBackColor)) editor->SetColor(GetColor());
  if (editor->EffectiveEditWidth() == rewPrinterSize && editor->GetFontDialog()) {
    TFontDialogOptions options = editor->GetFontDialog()->GetOptions();
    options.Include(fdWysiwyg);
    editor->GetFontDialog()->SetOptions(options);
  }
  if (ComponentState().Contains(csDesigning)) {
    TkfRichEditOptions all;
    // At design time each option in the enumeration's range is switched on, so the loop relies on
    // reoShowLoad being its first value and reoNoConfirmation its last. Two are then taken out
    // again.
    for (int o = reoShowLoad; o <= reoNoConfirmation; ++o) all.Include(static_cast<TkfRichEditOption>(o));
    all.Exclude(reoUseBackColor);
    all.Exclude(reoNoConfirmation);
    editor->SetEditorOptions(all);
    editor->SetReadOnly(false);
  } else {
    editor->SetEditorOptions(GetEditorOptions());
    editor->SetReadOnly(GetReadOnly());
  }
  form->OrigRichEdit = this;

  TRect area;
  kfGetWorkArea(area);
  TkfFormPosition* pos = GetEditorPosition();
  // A stored size of 0 or less keeps the form's own size.
  if (pos->GetWidth() > 0) form->SetWidth(pos->GetWidth());
  if (pos->GetHeight() > 0) form->SetHeight(pos->GetHeight());
  const int ppi = Screen ? Screen->GetPixelsPerInch() : 96;
  // A stored position below 1 means centred. The form is still unscaled here and FormShow enlarges
  // it later, so the scaled size is used: in a work area 1920 wide starting at 0, a scaled width
  // of 600 gives a left of 660.
  form->SetLeft(pos->GetLeft() < 1 ? area.left + (area.Width() - kfScaleByPPI(form->GetWidth(), ppi)) / 2
                                   : pos->GetLeft());
  form->SetTop(pos->GetTop() < 1 ? area.top + (area.Height() - kfScaleByPPI(form->GetHeight(), ppi)) / 2
                                 : pos->GetTop());

  DoCreateDialog(form.get());
  const TModalResult result = ShowDialogModal(form.get(), String(), 0);
  if (result == mrOk) {
    // An unchanged text writes nothing, so the field is not put into edit mode, yet Execute still
    // returns true and the print settings are still taken over.
    if (editor->GetModified()) {
      BeginFieldEdit();
      if (TField* field = GetField()) WriteBack(editor, field);
      else editor->CopyRichEditTo(this);
      DoCloseDialog(form.get());
      // The close handler runs first and sees the control before it is marked as modified.
      SetModified(true);
    } else {
      DoCloseDialog(form.get());
    }
    kfCopyRichPrintSettings(editor, this, false);
  } else {
    DoCloseDialog(form.get());
  }
  return result == mrOk;
}

// ---- the word processor

bool TkfCustomRichEdit::MSWordSpellChecker() {
  if (OnSpellCheck) OnSpellCheck(this);
  return true;
}

bool TkfCustomRichEdit::MSWordPrintDocument(const String& TemplateFileName) {
  std::unique_ptr<IkfWordBasic> word = kfCreateWordBasic();
  if (!word) {
    const TkfIntl* intl = kfGlobalIntl();
    const TkfUserMessagesIntl defaults;
    MessageDlg(intl && intl->GetUserMessages() ? intl->GetUserMessages()->RichEditMSWordNotFound
                                               : defaults.RichEditMSWordNotFound,
               mtInformation, TMsgDlgButtons{mbOK});
    return false;
  }
  const String tempFile = kfNewTempFileName();
  if (tempFile.empty()) {
    ShowMessage(kTempFileFailed);
    return false;
  }
  // Runs while the word processor object and the file name still exist, as both are declared
  // before it. The document is closed before the file is deleted, because the word processor may
  // hold it open until then.
  struct Cleanup {
    IkfWordBasic& word;
    const String& file;
    ~Cleanup() {
      if (Screen) Screen->SetCursor(crArrow);
      try {
        word.Call(u"FileClose", 2);
        word.Call(u"FileExit", Variant());
      } catch (...) {
        // Closing after a failure must not hide the failure.
      }
      DeleteFile(file);
    }
  } cleanup{*word, tempFile};
  if (Screen) Screen->SetCursor(crHourGlass);
  ILines()->SaveToFile(tempFile);
  if (!TemplateFileName.empty()) {
    // With a template, the template is the open document and the content is inserted into it.
    // Without one, the temporary file itself is opened.
    word->Call(u"FileOpen", TemplateFileName);
    word->Call(u"InsertFile", tempFile);
  } else {
    word->Call(u"FileOpen", tempFile);
  }
  word->Call(u"StartOfDocument", Variant());
  word->Call(u"AppMinimize", Variant());
  word->Call(u"FilePrint", 0);
  return true;
}

void TkfCustomRichEdit::StartMSWordMonitoring(const String& TempFileName) {
  if (Patch[kfrpNoMonitorThread].AsBoolean()) return;
  // A monitor still running goes on alone: only the newest reports back here.
  if (auto* running = dynamic_cast<TMonitorThread*>(MSWordThread)) running->Owner = nullptr;
  // The thread is created without running, so that its owner and self-freeing are set before Start
  // lets it go.
  auto* thread = new TMonitorThread(true, TempFileName);
  thread->Owner = this;
  thread->SetFreeOnTerminate(true);
  MSWordThread = thread;
  thread->Start();
}

void TkfCustomRichEdit::StopMSWordMonitoring() {
  if (Patch[kfrpNoMonitorThread].AsBoolean()) return;
  // Terminate asks the thread to end and does not wait for it, so the monitor may go on for a
  // while after this returns.
  if (MSWordThread) MSWordThread->Terminate();
}
