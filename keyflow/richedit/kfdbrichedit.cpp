// The data-aware Keyflow rich edit.
#include "keyflow/richedit/kfdbrichedit.h"

#include <algorithm>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFEditFrame.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/richedit/kfrichprint.h"
#include "keyflow/richedit/kfrichstrings.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/data/DBFields.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Forms.h"

// Ties a rich edit to one dataset field through a data link whose three callbacks drive the
// traffic. A data change fills the window, by LoadMemo for blobs and directly for other fields; an
// update request sends the window's content back through UpdateFieldData. Keys, cut, paste and
// other changes call BeginFieldEdit first, which puts the record into edit and so opens the window
// for writing. FMemoLoaded says that the window holds the field's content and FLoadFailed that
// loading broke off; storing needs the first set and the second clear. Cells of a grid are painted
// from a hidden second edit, so the visible window keeps its content.
ORV_COMPONENT_IMPL_PUBLISHED(TkfDBRichEdit, TkfCustomRichEdit) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("ParentColor", &TkfDBRichEdit::GetParentColor, &TkfDBRichEdit::SetParentColor, false)
      .Bool("TabStop", &TkfDBRichEdit::GetTabStop, &TkfDBRichEdit::SetTabStop, true);
  p.Object("DataSource", &TkfDBRichEdit::GetDataSource, &TkfDBRichEdit::SetDataSource);
  p.Str("DataField", &TkfDBRichEdit::GetDataField, &TkfDBRichEdit::SetDataField);
  p.Bool("ReadOnly", &TkfDBRichEdit::GetReadOnlyProp, &TkfDBRichEdit::SetReadOnly, false);
  p.Bool("AutoDisplay", &TkfDBRichEdit::GetAutoDisplay, &TkfDBRichEdit::SetAutoDisplay, true);
  p.Object("Controller", &TkfDBRichEdit::GetController, &TkfDBRichEdit::SetController);
  p.Bool("AutoSelect", &TkfDBRichEdit::GetAutoSelect, &TkfDBRichEdit::SetAutoSelect, false);
  p.Bool("AutoURLDetect", &TkfDBRichEdit::GetAutoURLDetect, &TkfDBRichEdit::SetAutoURLDetect, false);
  p.Enum("EditWidth", &TkfDBRichEdit::GetEditWidth, &TkfDBRichEdit::SetEditWidth, rewWindowSize);
  p.Str("EditorCaption", &TkfDBRichEdit::GetEditorCaption, &TkfDBRichEdit::SetEditorCaption)
      .StoredUnless(u"Edit Rich Text");
  p.Object("EditorPosition", &TkfDBRichEdit::GetEditorPosition, &TkfDBRichEdit::SetEditorPosition);
  p.Set("EditorOptions", &TkfDBRichEdit::GetEditorOptions, &TkfDBRichEdit::SetEditorOptions, kfDefaultEditorOptions());
  p.Object("Frame", &TkfDBRichEdit::GetFrame, &TkfDBRichEdit::SetFrame);
  // The default must stay equal to kDBGutterWidth, which the constructor sets: a width of 3 is
  // left out of form data and comes back from the constructor alone.
  p.Int("GutterWidth", &TkfDBRichEdit::GetGutterWidth, &TkfDBRichEdit::SetGutterWidth, 3);
  // Stored against the value at creation (False): a True set in form data is kept.
  p.Bool("HideSelection", &TkfDBRichEdit::GetHideSelection, &TkfDBRichEdit::SetHideSelection, false);
  p.Bool("HideScrollBars", &TkfDBRichEdit::GetHideScrollBars, &TkfDBRichEdit::SetHideScrollBars, true);
  p.Int("HighlightColor", &TkfDBRichEdit::GetHighlightColor, &TkfDBRichEdit::SetHighlightColor, 0x00FFFF,
        TypeInfoColor());
  p.Enum("MeasurementUnits", &TkfDBRichEdit::GetMeasurementUnits, &TkfDBRichEdit::SetMeasurementUnits, muInches);
  // Must match the set given in the constructor, for the same reason as the gutter width: a value
  // equal to the default is not written.
  p.Set("OleOptions", &TkfDBRichEdit::GetOleOptions, &TkfDBRichEdit::SetOleOptions,
        TkfRichEditOleOptions{reoAdjustPopupMenu});
  p.Set("PopupOptions", &TkfDBRichEdit::GetPopupOptions, &TkfDBRichEdit::SetPopupOptions, kfDefaultPopupOptions());
  p.Object("PrintMargins", &TkfDBRichEdit::GetPrintMargins, &TkfDBRichEdit::SetPrintMargins);
  p.Object("PrintHeader", &TkfDBRichEdit::GetPrintHeader, &TkfDBRichEdit::SetPrintHeader);
  p.Object("PrintFooter", &TkfDBRichEdit::GetPrintFooter, &TkfDBRichEdit::SetPrintFooter);
  // Starts as the application's title: written whenever it is another.
  p.Str("PrintJobName", &TkfDBRichEdit::GetPrintJobName, &TkfDBRichEdit::SetPrintJobName)
      .Stored([](const TkfDBRichEdit* e) { return !Application || e->GetPrintJobName() != Application->GetTitle(); });
  p.Int("PrintPageSize", &TkfDBRichEdit::GetPrintPageSize, &TkfDBRichEdit::SetPrintPageSize, 1);
  p.Str("PrintPreviewCaption", &TkfDBRichEdit::GetPrintPreviewCaption, &TkfDBRichEdit::SetPrintPreviewCaption);
  p.Str("Title", &TkfDBRichEdit::GetTitle, &TkfDBRichEdit::SetTitle);
  p.Object("UserSpeedButton1", &TkfDBRichEdit::GetUserSpeedButton1, &TkfDBRichEdit::SetUserSpeedButton1);
  p.Object("UserSpeedButton2", &TkfDBRichEdit::GetUserSpeedButton2, &TkfDBRichEdit::SetUserSpeedButton2);
  p.Bool("WantNavigationKeys", &TkfDBRichEdit::GetWantNavigationKeys, &TkfDBRichEdit::SetWantNavigationKeys, false);
  p.Bool("WordWrap", &TkfDBRichEdit::GetWordWrap, &TkfDBRichEdit::SetWordWrap, true);
  p.Bool("WantReturns", &TkfDBRichEdit::GetWantReturns, &TkfDBRichEdit::SetWantReturns, true);
  p.Bool("WantTabs", &TkfDBRichEdit::GetWantTabs, &TkfDBRichEdit::SetWantTabs, false);
  p.Int("MaxLength", &TkfDBRichEdit::GetMaxLength, &TkfDBRichEdit::SetMaxLength, 0);
  p.Event("OnSaveClipboard", &TkfDBRichEdit::OnSaveClipboard);
  // Stored when not ssNone, and always on a panel of a rich-edit bar (whose
  // own setting would otherwise replace it).
  p.Enum("ScrollBars", &TkfDBRichEdit::GetScrollBars, &TkfDBRichEdit::SetScrollBars, ssNone)
      .Stored([](const TkfDBRichEdit* e) {
        const TWinControl* panel = e->GetParent();
        return e->GetScrollBars() != ssNone ||
               (panel && panel->GetParent() && kfObjectInheritsFrom(panel->GetParent(), u"TkfRichEditBar"));
      });
  p.Event("OnProtectChange", &TkfDBRichEdit::OnProtectChange);
  p.Event("OnResizeRequest", &TkfDBRichEdit::OnResizeRequest);
  p.Event("OnSelectionChange", &TkfDBRichEdit::OnSelectionChange);
}
// Form data creates it by its class name.
ORV_UNIT(TkfDBRichEditClass, UnitLevel::KeyflowRichEdit, 5, [] { RegisterClass(TkfDBRichEdit::StaticClass()); },
         [] { UnRegisterClass(TkfDBRichEdit::StaticClass()); });

namespace {

constexpr WORD kNumberingPeriod = 0x0200;  // PFNS_PERIOD
constexpr int kDBGutterWidth = 3;
constexpr int kDBMSVersion = 3;
// The copy painted into a cell reaches a little past the edit rectangle:
// to the right without word wrap, below always.
constexpr int kNoWrapExtraWidth = 50;
constexpr int kExtraHeight = 25;
constexpr int kTwipsPerInch = 1440;

// Clipboard formats are found by name, and registering the same name gives the same identifier in
// every program, so these strings must keep their exact wording.
constexpr const char16_t* kRtfWithNcrsFormat = u"RTF with NCRs for nonASCII";
constexpr const char16_t* kRtfUtf8Format = u"RTF in UTF8";
constexpr const char16_t* kRtfFormat = u"Rich Text Format";

// Sets a flag for the length of a block. The destructor puts back the earlier value, not false, so
// nested scopes on one flag work and an exception cannot leave it set.
class TFlagScope {
 public:
  TFlagScope(bool& flag, bool value) : FFlag(flag), FSaved(flag) { flag = value; }
  ~TFlagScope() { FFlag = FSaved; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  // A reference, so the flag has to outlive the scope.
  bool& FFlag;
  bool FSaved;
};

// Shows another cursor for the length of a block and restores the former one on every way out.
// Without a Screen object it does nothing.
class TCursorScope {
 public:
  explicit TCursorScope(TCursor cursor) : FSaved(Screen ? Screen->GetCursor() : crDefault) {
    if (Screen) Screen->SetCursor(cursor);
  }
  ~TCursorScope() {
    if (Screen) Screen->SetCursor(FSaved);
  }
  TCursorScope(const TCursorScope&) = delete;
  TCursorScope& operator=(const TCursorScope&) = delete;

 private:
  TCursor FSaved;
};

// A null field gives false, because dynamic_cast of a null pointer yields null; callers need no
// test of their own.
bool IsBlob(const TField* field) { return dynamic_cast<const TBlobField*>(field) != nullptr; }

// A wide memo is a blob as well, so code that treats the two differently has to ask this before
// IsBlob.
bool IsWide(const TField* field) {
  const auto* blob = dynamic_cast<const TBlobField*>(field);
  return blob && blob->GetBlobType() == ftWideMemo;
}

// Text for the platform lines, every character of it.
void LoadTextInto(TStrings* lines, const String& text) {
  const std::string bytes = kfRichEditBytesOfText(text);
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  // Writing left the position at the end; without the rewind the lines would load nothing.
  stream.SetPosition(0);
  lines->LoadFromStream(&stream);
}

}  // namespace

TkfDBRichEdit::TkfDBRichEdit(TComponent* AOwner) : TkfCustomRichEdit(AOwner) {
  SetMSVersion(kDBMSVersion);
  // Lets containers that repeat one control over many records draw it as a paint copy, which
  // WMPaint answers through PaintCopy.
  SetControlStyle(GetControlStyle() + TControlStyle{csReplicatable});
  FNumberingStyle = kNumberingPeriod;
  FDataLink = std::make_unique<TFieldDataLink>();
  FDataLink->SetControl(this);
  // The handlers capture this object, so the destructor has to detach them before the link goes.
  FDataLink->OnDataChange = [this](TObject* s) { HandleDataChange(s); };
  FDataLink->OnEditingChange = [this](TObject* s) { HandleEditingChange(s); };
  FDataLink->OnUpdateData = [this](TObject* s) { UpdateFieldData(s); };
  SetOleOptions(TkfRichEditOleOptions{reoAdjustPopupMenu});
  SetGutterWidth(kDBGutterWidth);
}

// The handlers are cleared before the link is destroyed, so that nothing the link does while
// closing calls back into a half-destroyed control. The controller is told last that this edit has
// left it.
TkfDBRichEdit::~TkfDBRichEdit() {
  FDataLink->OnDataChange = nullptr;
  FDataLink->OnEditingChange = nullptr;
  FDataLink->OnUpdateData = nullptr;
  FDataLink.reset();
  if (FController) kfSetController(FController, nullptr, this);
}

bool TkfDBRichEdit::IsBlobField() const { return IsBlob(FDataLink->GetField()); }
bool TkfDBRichEdit::IsWideMemo() const { return IsWide(FDataLink->GetField()); }

// ---- properties

void TkfDBRichEdit::SetDataSource(TDataSource* Value) {
  FDataLink->SetDataSource(Value);
  // The source may belong to another form; this makes its removal reach Notification, which then
  // drops the link to it.
  if (Value) Value->FreeNotification(this);
}

void TkfDBRichEdit::SetDataField(const String& Value) {
  // A newly named field starts with a locked window; HandleEditingChange unlocks it once the
  // record is in edit and the content is loaded. Setting the same name again leaves the lock as it
  // is.
  if (!Value.empty() && Value != FDataLink->GetFieldName()) TCustomRichEdit::SetReadOnly(true);
  if (!Value.empty()) {
    BoundMode = true;
  } else {
    TCustomRichEdit::SetReadOnly(GetReadOnly());
    BoundMode = false;
  }
  FDataLink->SetFieldName(Value);
}

void TkfDBRichEdit::SetReadOnly(bool Value) {
  // With a field present only the link's flag changes here, because the window's own read-only
  // state follows the editing state in HandleEditingChange.
  if (!GetField()) TCustomRichEdit::SetReadOnly(Value);
  FDataLink->SetReadOnly(Value);
}

void TkfDBRichEdit::SetAutoDisplay(bool Value) {
  if (FAutoDisplay == Value) return;
  FAutoDisplay = Value;
  // Turning the option on loads a waiting blob at once. LoadMemo itself returns for other fields
  // and for content already loaded.
  if (Value && GetField()) LoadMemo();
}

void TkfDBRichEdit::SetController(TkfController* Value) {
  TkfController* old = FController;
  kfSetController(FController, Value, this);
  // The frame settings are copied only when a different controller arrives, so assigning the same
  // one again keeps changes made to this edit's frame. An existing window is recreated to take
  // them up.
  if (FController && FController != old) {
    GetFrame()->Assign(FController->GetFrame());
    if (HandleAllocated()) RecreateWnd();
  }
}

void TkfDBRichEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TkfCustomRichEdit::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (FDataLink && AComponent == FDataLink->GetDataSource()) SetDataSource(nullptr);
  if (AComponent == FController) FController = nullptr;
  // The paint control is owned by this edit; with the pointer cleared, the next PaintCopy creates
  // a new one.
  if (AComponent == FPaintControl) FPaintControl = nullptr;
}

// The answer comes from the first case that fits: an unbound edit uses its own setting, then a
// read-only link or failed load says yes, then design time or a field name without an open field
// says no. Last, a dataset that cannot be modified says yes, and otherwise the field decides.
bool TkfDBRichEdit::GetReadOnly() {
  TField* field = GetField();
  if (!field && GetDataField().empty()) return TCustomRichEdit::GetReadOnly();
  if (FDataLink->GetReadOnly() || FLoadFailed) return true;
  if (kfIsDesigning(this) || !field || !field->GetDataSet()) return false;
  if (field->GetDataSet()->GetCanModify()) return field->GetReadOnly();
  return true;
}

// ---- the field

void TkfDBRichEdit::BeginFieldEdit() {
  TField* field = GetField();
  // Content that failed to load must never be written over the field.
  if (!field || FLoadFailed) return;
  if (!FDataLink->GetEditing()) {
    // Entering edit mode fires HandleDataChange. The saved value lets it see that the field is
    // unchanged and skip the reload, which would throw away the window's state just as the user
    // begins to type.
    if (IsBlobField()) FDataSave = field->GetAsString();
    // Empties the saved value on leaving the block, even when Edit throws; a stale one could
    // suppress a needed reload later.
    struct Clear {
      String& save;
      ~Clear() { save.clear(); }
    } clear{FDataSave};
    TDataSource* source = GetDataSource();
    // Without AutoEdit the record stays in browse state and the window stays locked. A record
    // already being edited or inserted does not get here.
    if (source && source->GetState() == dsBrowse && source->GetAutoEdit()) FDataLink->Edit();
  }
  if (kfIsInGrid(this) && !GetReadOnly() && FDataLink->GetEditing()) FDataLink->Modified();
}

void TkfDBRichEdit::HandleDataChange(TObject*) {
  TField* field = GetField();
  // Filling the window triggers Change, which would take it for the user's typing and put the
  // record into edit; the flag holds for all the cases below.
  TFlagScope skip(SkipChange, true);
  if (!field) {
    SetText(ComponentState().Contains(csDesigning) ? GetName() : String());
    FMemoLoaded = false;
    FLoadFailed = false;
    return;
  }
  if (!IsBlobField()) {
    FMemoLoaded = false;
    FLoadFailed = false;
    FBreaksAgreed = 0;
    // While the user can edit, the field's editing text is shown, otherwise its formatted one: an
    // amount may read 1234.5 with the focus and 1,234.50 without it.
    SetText(FFocused && FDataLink->GetCanModify() ? field->GetText() : field->GetDisplayText());
    FMemoLoaded = true;
    return;
  }
  // With AutoDisplay off, a memo that was loaded by hand and is being edited still follows the
  // field.
  if (FAutoDisplay || (FDataLink->GetEditing() && FMemoLoaded)) {
    // While an edit starts the field still holds what the window was loaded from.
    if (FDataSave.empty() || FDataSave != field->GetAsString()) {
      FMemoLoaded = false;
      FLoadFailed = false;
      // A hidden control puts the load off; with AutoDisplay on, WMPaint catches up when the
      // control is first painted.
      if (GetVisible()) LoadMemo();
    }
    return;
  }
  // Only the label is shown, for example (Notes) for a field labelled Notes. The cleared flag
  // keeps UpdateFieldData from storing this placeholder as content.
  FMemoLoaded = false;
  FLoadFailed = false;
  SetText(u"(" + field->GetDisplayLabel() + u")");
}

void TkfDBRichEdit::HandleEditingChange(TObject*) {
  // The window can be written to only when the record is in edit, the content is loaded and the
  // load did not fail. LoadMemo calls this too, since it changes the last two.
  if (GetField()) TCustomRichEdit::SetReadOnly(!(FDataLink->GetEditing() && FMemoLoaded) || FLoadFailed);
}

void TkfDBRichEdit::LoadFieldInto(TkfCustomRichEdit* Edit, TField* Field) {
  // The wide memo is tested first because it would also pass the blob test and be read as blob
  // data instead of text.
  if (IsWide(Field)) LoadTextInto(Edit->ILines(), Field->GetAsString());
  else if (IsBlob(Field)) Edit->CopyRichEditFromBlob(Field);
  else LoadTextInto(Edit->ILines(), Field->GetAsString());
}

void TkfDBRichEdit::LoadMemo() {
  TField* field = GetField();
  if (!field || FMemoLoaded || !IsBlobField()) return;
  {
    TFlagScope skip(SkipChange, true);
    TCursorScope cursor(crHourGlass);
    // Loading replaces protected text as well, so for its duration a handler that allows
    // everything stands in for the user's, which Restore puts back even after an exception.
    TRichEditProtectChange savedProtect = OnProtectChange;
    OnProtectChange = [](TObject*, int, int, bool& allow) { allow = true; };
    struct Restore {
      TkfDBRichEdit* self;
      TRichEditProtectChange& saved;
      ~Restore() { self->OnProtectChange = std::move(saved); }
    } restore{this, savedProtect};
    // Set before the load, so that a LoadMemo reached from inside it returns at once.
    FMemoLoaded = true;
    FLoadFailed = false;
    // Consent to losing breaks belongs to one content and does not carry over to the next record.
    FBreaksAgreed = 0;
    try {
      LoadFieldInto(this, field);
      // An empty value brings no formatting of its own, so the numbering, alignment and colour of
      // the previous record would stay for whatever is typed next.
      if (!kfIsPaintCopy(GetControlState()) && field->GetAsString().empty()) {
        PARAFORMAT2 pf;
        pf.dwMask = PFM_NUMBERING | PFM_ALIGNMENT;
        pf.wNumbering = 0;
        pf.wAlignment = PFA_LEFT;
        SendMessage(GetHandle(), EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
        GetDefAttributes()->SetColor(GetFont()->GetColor());
      }
    } catch (const EOutOfResources& e) {
      // The window shows why, and the field is kept safe from being overwritten.
      FLoadFailed = true;
      ILines()->SetText(u"(" + e.Message() + u")");
    } catch (...) {
      // The steps after the block are skipped when the exception goes on, so the lock and the
      // modified flag are settled here first.
      FLoadFailed = true;
      ILines()->Clear();
      HandleEditingChange(this);
      SetModified(false);
      throw;
    }
  }
  HandleEditingChange(this);
  // Loading counts as a change to the window; left set, the flag would make UpdateFieldData write
  // the content back unedited.
  SetModified(false);
}

void TkfDBRichEdit::UpdateFieldData(TObject*) {
  TField* field = GetField();
  // Writes only content that came from this field and was changed since; placeholders and error
  // texts fail this test.
  if (!field || !GetModified() || !FMemoLoaded || FLoadFailed) return;
  // Breaks the user's editing took away are stored without them only when
  // he agrees; answered no, the post is refused and the record stays in
  // edit. A control off the screen had no user editing it: its program
  // made the change and gets it stored.
  const int lost = LostBreaks();
  // The agreed number is remembered, so the question returns only when more is lost: after consent
  // to 2 breaks, a later post with 2 passes silently and one with 3 asks again.
  if (lost > FBreaksAgreed && Showing()) {
    // Abort throws, so neither the agreed count nor the field is touched after a refusal.
    if (!MayLoseBreaks()) Abort();
    FBreaksAgreed = lost;
  }
  if (IsWideMemo()) {
    TMemoryStream stream;
    // Stored as plain text: the lines go out as UTF-8 and are decoded by their exact size, since
    // the stream's memory has no terminating zero.
    ILines()->SaveToStream(&stream, TEncoding::UTF8);
    field->SetAsString(Utf8ToString(
        std::string(static_cast<const char*>(stream.GetMemory()), static_cast<std::size_t>(stream.GetSize()))));
  } else if (IsBlobField()) {
    CopyRichEdittoBlob(field);
  } else {
    field->SetAsString(GetText());
  }
}

void TkfDBRichEdit::LoadBlobStart(TField* Field, int) {
  TDataSet* dataSet = Field ? Field->GetDataSet() : nullptr;
  if (!dataSet) return;
  // The dataset hands over the stream, which is freed here on every path.
  std::unique_ptr<TStream> blob(dataSet->CreateBlobStream(Field, bmRead));
  if (GetPlainText()) {
    StreamInRichText(blob.get(), false);
  } else {
    // Outside plain text mode the blob takes two passes: it is read in plain mode, saved as lines
    // to memory, and then streamed into the emptied control with plain mode off again.
    SetPlainText(true);
    StreamInRichText(blob.get(), false);
    TMemoryStream text;
    ILines()->SaveToStream(&text);
    SetPlainText(false);
    ILines()->Clear();
    text.SetPosition(0);
    StreamInRichText(&text, true);
  }
  // What was streamed in does not count as the field's loaded content, so it is not stored and
  // LoadMemo may still replace it.
  FMemoLoaded = false;
}

// ---- window and parent

void TkfDBRichEdit::SetParent(TWinControl* AParent) {
  if (AParent != GetParent()) {
    // Moving to another parent can change the window's text; Change sees this flag and leaves the
    // record alone.
    TFlagScope changing(InParentChanging, true);
    TkfCustomRichEdit::SetParent(AParent);
  } else {
    TkfCustomRichEdit::SetParent(AParent);
  }
  // A blob with AutoDisplay is loaded afresh at the next paint under the new parent.
  FMemoLoaded = false;
}

void TkfDBRichEdit::CreateWnd() {
  // Taken before the inherited call, so that the test below goes by the state on entry.
  const bool reloaded = UseReloadStream && ReloadStream;
  TkfCustomRichEdit::CreateWnd();
  if (reloaded && GetField()) HandleDataChange(this);
}

// ---- keys

void TkfDBRichEdit::KeyDown(WORD& Key, TShiftState Shift) {
  if (ParentGrid()) {
    const bool alt = Shift.Contains(ssAlt);
    const bool ctrl = Shift.Contains(ssCtrl);
    bool toGrid = false;
    switch (Key) {
      // Escape reaches the grid only from an unmodified edit; otherwise it stays here, and
      // KeyPress resets the field.
      case VK_ESCAPE: toGrid = !GetModified(); break;
      case VK_PRIOR:
      case VK_NEXT:
      case VK_UP:
      // Up, down and the page keys move through the grid's records unless the edit wants them or
      // Alt is held.
      case VK_DOWN: toGrid = !GetWantNavigationKeys() && !alt; break;
      case VK_END:
      // Plain Home and End move within the line; with Ctrl they belong to the grid.
      case VK_HOME: toGrid = ctrl; break;
      default: break;
    }
    if (toGrid) {
      GiveKeyToGrid(Key, Shift);
      return;
    }
  }
  TkfCustomRichEdit::KeyDown(Key, Shift);
  if (Key == VK_F2 && GetPopupOptions().Contains(rpoPopupEdit)) {
    Key = 0;
    Execute();
    return;
  }
  const bool shift = Shift.Contains(ssShift);
  const bool ctrl = IsCtrlShortcut(Shift);
  const bool paste = (Key == VK_INSERT && shift) || (Key == u'V' && ctrl);
  // With nothing to paste the key is dropped, and the zero also keeps the record from going into
  // edit for nothing.
  if (paste && SendMessage(GetHandle(), EM_CANPASTE, 0, 0) == 0) Key = 0;
  if (!GetField() || !FMemoLoaded || Key == 0) return;
  // These keys change the text without a printable character in KeyPress, so the record must enter
  // edit here, while the window is still locked and has yet to act on the key.
  if (Key == VK_DELETE || Key == VK_BACK || paste || (Key == u'X' && ctrl)) {
    BeginFieldEdit();
  } else if (Key == VK_RETURN) {
    if (GetWantReturns()) {
      BeginFieldEdit();
    } else {
      // When returns are not wanted, Enter drops the selection, moves the caret to the start and
      // adds no line.
      SetSelStart(0);
      SetSelLength(0);
      Key = 0;
    }
  }
}

void TkfDBRichEdit::KeyPress(Char& Key) {
  if (Key == u'\t' && !GetWantTabs()) Key = 0;
  TkfCustomRichEdit::KeyPress(Key);
  TField* field = GetField();
  if (!field || Key == 0) return;
  // Until the memo is loaded the window shows no real content: Enter loads it and every key, Enter
  // included, is swallowed.
  if (!FMemoLoaded) {
    if (Key == u'\r') LoadMemo();
    Key = 0;
    return;
  }
  // Control characters skip the test, so a numeric field that refuses letters still accepts
  // backspace.
  if (Key >= u' ' && !field->IsValidChar(Key)) {
    MessageBeep(0);
    Key = 0;
    return;
  }
  switch (Key) {
    case u'\b':
    case u'\t':
    case u'\n':
    case u'\r':
    case 22:  // Ctrl+V
    case 24:  // Ctrl+X
      BeginFieldEdit();
      break;
    // Resetting the link reads the field again and so discards what was typed since.
    case 27: FDataLink->Reset(); break;
    default:
      // Other control characters, such as Ctrl+C with code 3, leave the record in browse state.
      if (Key >= u' ') BeginFieldEdit();
      break;
  }
}

void TkfDBRichEdit::Change() {
  if (ComponentState().Contains(csDestroying)) return;
  if (IsTransparentFrame() && !Focused()) {
    GetFrame()->RefreshTransparentText(false, true, false);
    if (!IsParentTransparent(this) && GetParent()) GetParent()->Update();
  }
  // Catches changes that came by no key, such as text set by a program. Loading and a change of
  // parent are kept out by their flags, which would otherwise mark records as modified merely by
  // showing them.
  if (GetField() && FMemoLoaded && !SkipChange && !InParentChanging && !GetReadOnly()) {
    BeginFieldEdit();
    FDataLink->Modified();
  }
  TkfCustomRichEdit::Change();
}

// ---- messages

void TkfDBRichEdit::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_CUT:
      if (GetField()) BeginFieldEdit();
      break;
    case WM_PASTE:
      // Returns without the common call below, because Paste passes the message on itself when it
      // has to.
      Paste(M);
      return;
    case WM_MBUTTONDOWN:
      // The window pastes the primary selection where it is clicked: the
      // record goes into edit mode for it, as for a paste of the clipboard.
      if (GetField() && FMemoLoaded && !GetReadOnly() && !GetPrimarySelectionText().empty()) BeginFieldEdit();
      break;
    case CM_GETDATALINK:
      // Gives a container such as a grid the link of this edit, or 0 while there is no field.
      M.Result = GetField() ? reinterpret_cast<LRESULT>(FDataLink.get()) : 0;
      return;
    default: break;
  }
  TkfCustomRichEdit::Dispatch(M);
}

void TkfDBRichEdit::Paste(TMessage& M) {
  if (GetField()) BeginFieldEdit();
  // Rich text offered in the newer encodings as well is taken in the classic one.
  const UINT rtf = RegisterClipboardFormat(kRtfFormat);
  if ((IsClipboardFormatAvailable(RegisterClipboardFormat(kRtfWithNcrsFormat)) ||
       IsClipboardFormatAvailable(RegisterClipboardFormat(kRtfUtf8Format))) &&
      IsClipboardFormatAvailable(rtf)) {
    SendMessage(GetHandle(), EM_PASTESPECIAL, rtf, 0);
    M.Result = 0;
    return;
  }
  // Goes to the inherited Dispatch; this class's own would lead back here without end.
  TkfCustomRichEdit::Dispatch(M);
}

void TkfDBRichEdit::CMEnter(TMessage& M) {
  // Set before the reset, which runs HandleDataChange: that picks the editing text by this flag.
  FFocused = true;
  if (GetField() && !IsBlobField()) FDataLink->Reset();
  TkfCustomRichEdit::CMEnter(M);
  TkfEditFrame* frame = GetFrame();
  const bool transparent = IsTransparentFrame();
  if (transparent && HandleAllocated()) {
    // A transparent frame is see-through only while unfocused; the style comes off here for typing
    // and CMExit puts it back.
    SetWindowLong(GetHandle(), GWL_EXSTYLE,
                  GetWindowLong(GetHandle(), GWL_EXSTYLE) & ~static_cast<LONG>(WS_EX_TRANSPARENT));
    SetEditRect();
    Invalidate();
  }
  if (frame->GetEnabled() && !transparent && !kfIsGridPaintCopy(this) && frame->NonFocusColor != clNone &&
      LastColor != clNone && !kfIsDesigning(this))
    SetColor(LastColor);
  if (frame->GetEnabled()) {
    Invalidate();
    if (transparent) InvalidateTransparentArea(this, false);
  }
  if (GetAutoSelect()) SelectAll();
}

void TkfDBRichEdit::CMExit(TMessage& M) {
  if (GetField()) {
    try {
      // Stores the content before the focus leaves. If that fails or is refused, the focus comes
      // back and FFocused stays true, so the user goes on with the same text.
      FDataLink->UpdateRecord();
    } catch (...) {
      SetFocus();
      throw;
    }
  }
  // Cleared before the reset, so that a field which is no blob returns to its formatted text.
  FFocused = false;
  if (GetField() && !IsBlobField()) FDataLink->Reset();
  TkfCustomRichEdit::CMExit(M);
  TkfEditFrame* frame = GetFrame();
  const bool transparent = IsTransparentFrame();
  if (!transparent && !kfIsGridPaintCopy(this) && frame->GetEnabled() && frame->NonFocusColor != clNone) {
    // The colour is kept for the next CMEnter, which restores it in place of the unfocused one.
    LastColor = GetColor();
    SetColor(frame->NonFocusColor);
  }
  if (transparent && HandleAllocated()) {
    SetWindowLong(GetHandle(), GWL_EXSTYLE,
                  GetWindowLong(GetHandle(), GWL_EXSTYLE) | static_cast<LONG>(WS_EX_TRANSPARENT));
    frame->RefreshTransparentText(false, true, true);
  }
  if (frame->GetEnabled()) Invalidate();
}

void TkfDBRichEdit::WMLButtonDblClk(TMessage& M) {
  if (GetField() && !FMemoLoaded) {
    LoadMemo();
    return;
  }
  TkfCustomRichEdit::WMLButtonDblClk(M);
}

// ---- painting

void TkfDBRichEdit::WMPaint(TMessage& M) {
  if (kfIsPaintCopy(GetControlState())) {
    // A paint copy is drawn into the caller's device context; the window's own update region is
    // not touched.
    if (M.WParam) PaintCopy(reinterpret_cast<HDC>(M.WParam));
    M.Result = 0;
    return;
  }
  // A blob whose load waited for the control to be shown comes in now; without
  // AutoDisplay it waits for Enter or a double click.
  if (GetField() && !FMemoLoaded && IsBlobField() && FAutoDisplay) {
    TCursorScope cursor(crHourGlass);
    LoadMemo();
  }
  if (SkipPaint) {
    // The area must be marked as painted even when nothing is drawn, or the system would keep
    // sending paint messages.
    ValidateRect(GetHandle(), nullptr);
    M.Result = 0;
    return;
  }
  {
    TFlagScope erase(SkipErase, true);
    TkfCustomRichEdit::WMPaint(M);
  }
  TWinControl* parent = GetParent();
  // When the grid itself has the focus and not this edit, the current cell gets the highlight
  // frame that the grid's focus calls for.
  const bool gridFocus = parent && kfObjectInheritsFrom(parent, u"TkfDBGrid") && parent->Focused();
  TkfEditFrame* frame = GetFrame();
  if (!frame->IsFrameEffective() && !gridFocus) return;
  if (!FCanvas) {
    FCanvas = std::make_unique<TControlCanvas>();
    FCanvas->SetControl(this);
  }
  TCanvas* canvas = FCanvas.get();
  if (gridFocus) {
    const TRect client = GetClientRect();
    canvas->GetBrush()->SetColor(clHighlight);
    canvas->FrameRect(client);
    canvas->GetFont()->SetColor(clHighlightText);
    canvas->GetBrush()->SetColor(clHighlight);
    canvas->DrawFocusRect(client);
  }
  if (frame->IsFrameEffective()) PaintEditFrame(this, frame, canvas, Focused());
  // Gives the device context back after each paint; the canvas object stays for the next one.
  FCanvas->FreeHandle();
}

// Draws the field's current value as a cell. The window may be holding another record's text or
// unfinished typing, so the value is loaded into a hidden edit and printed from there; without a
// field the window itself is the source.
void TkfDBRichEdit::PaintCopy(HDC DC) {
  TkfCustomRichEdit* source = this;
  if (TField* field = GetField()) {
    if (!FPaintControl) {
      FPaintControl = CreateComponent<TkfDBRichEdit>(this);
      FPaintControl->SetVisible(false);
    }
    FPaintControl->SetGutterWidth(GetGutterWidth());
    // The same size and gutter make the text wrap in the copy as it does in the edit.
    FPaintControl->SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight());
    FPaintControl->HandleNeeded();
    HWND h = FPaintControl->GetHandle();
    SetWindowLong(h, GWL_EXSTYLE, GetWindowLong(h, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_TRANSPARENT));
    try {
      LoadFieldInto(FPaintControl, field);
    } catch (const Exception&) {
      // A cell whose content cannot be read stays empty: painting goes on.
      FPaintControl->ILines()->Clear();
    }
    FPaintControl->GetFont()->Assign(GetFont());
    source = FPaintControl;
  }
  HWND src = source->GetHandle();
  POINT origin{0, 0};
  // The character at the top left corner, so that a scrolled source is drawn from what it shows
  // and not from its beginning.
  const auto first = static_cast<LONG>(SendMessage(src, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&origin)));
  RECT r{};
  // The rectangle comes from this window, not from the source, since the copy has to line up with
  // the visible edit.
  SendMessage(GetHandle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  const int ppi = std::max(1, ScreenPixelsPerInch);
  // Range formatting measures in twips, 1440 to the inch: at 96 pixels per inch one pixel is 15
  // twips. The lower bound of 1 above keeps the divisor from being zero.
  auto twips = [ppi](int pixels) { return MulDiv(pixels, kTwipsPerInch, ppi); };
  FORMATRANGE range;
  range.hdc = DC;
  range.hdcTarget = DC;
  // With a right edge of 200 pixels at 96 per inch, word wrap gives 199 pixels or 2985 twips, and
  // no wrap 250 pixels or 3750.
  range.rc = RECT{twips(r.left), twips(r.top), twips(GetWordWrap() ? r.right - 1 : r.right + kNoWrapExtraWidth),
                  twips(GetClientHeight() + kExtraHeight)};
  range.rcPage = range.rc;
  // An end of -1 means up to the end of the text; what does not fit the rectangle is not drawn.
  range.chrg = CHARRANGE{first, -1};
  // A call without a range frees what the control cached for an earlier device; the one after
  // drawing frees what this pass cached.
  SendMessage(src, EM_FORMATRANGE, 0, 0);
  SendMessage(src, EM_FORMATRANGE, 1, reinterpret_cast<LPARAM>(&range));
  SendMessage(src, EM_FORMATRANGE, 0, 0);
  TkfEditFrame* frame = GetFrame();
  if (frame->IsFrameEffective()) {
    TCanvas canvas;
    canvas.SetHandle(DC);
    PaintEditFrame(this, frame, &canvas, false);
    // The context belongs to the caller, so the canvas lets go of it before it is destroyed.
    canvas.SetHandle(nullptr);
  }
}
