// The Keyflow rich edit control: creation, window class, window life,
// edit rectangle, messages shared by every rich edit, grid keys and links.
#include "keyflow/richedit/kfrichedit.h"

#include <algorithm>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFEditFrame.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/richedit/kfricheditolecallback.h"
#include "keyflow/richedit/kfrichprint.h"
#include "keyflow/richedit/kfmswordmonitor.h"
#include "keyflow/richedit/kfrichstrings.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/Shell.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Printers.h"

// Builds the rich edit's window, carries its content from one window to the next, lays out the
// text and sorts the messages it gets. CreateParams picks the window class, CreateWnd streams back
// what DestroyWnd saved, and SetEditRect then places the text, again after each size, gutter or
// width change that affects it. WndProc sees messages before the base class and takes out grid
// keys, link clicks and finished stream loads. SkipChange and FReloadingContent are raised through
// scopes while the code itself changes the window. Property setters store the value first and
// touch the window only if it exists, since creating it reads the stored fields.
ORV_ENUM_TYPEINFO(TkfRichEditWidth, u"rewWindowSize", u"rewPrinterSize")
ORV_ENUM_TYPEINFO(TkfMeasurementUnits, u"muInches", u"muCentimeters")
ORV_ENUM_TYPEINFO(TkfRichEditOleOption, u"reoAdjustPopupMenu", u"reoDisableOLE")
ORV_SET_TYPEINFO(TkfRichEditOleOptions, TkfRichEditOleOption)
ORV_ENUM_TYPEINFO(TkfRichEditPopupOption, u"rpoPopupEdit", u"rpoPopupCut", u"rpoPopupCopy", u"rpoPopupPaste",
                  u"rpoPopupBold", u"rpoPopupItalic", u"rpoPopupUnderline", u"rpoPopupFont", u"rpoPopupBullet",
                  u"rpoPopupParagraph", u"rpoPopupTabs", u"rpoPopupFind", u"rpoPopupReplace", u"rpoPopupInsertObject",
                  u"rpoPopupMSWordSpellCheck")
ORV_SET_TYPEINFO(TkfRichEditPopupOptions, TkfRichEditPopupOption)
ORV_ENUM_TYPEINFO(TkfRichEditOption, u"reoShowLoad", u"reoShowSaveAs", u"reoShowSaveExit", u"reoShowPrint",
                  u"reoShowPrintPreview", u"reoShowPageSetup", u"reoShowFormatBar", u"reoShowToolBar",
                  u"reoShowStatusBar", u"reoShowHints", u"reoShowRuler", u"reoShowInsertObject", u"reoCloseOnEscape",
                  u"reoFlatButtons", u"reoShowSpellCheck", u"reoShowMainMenuIcons", u"reoShowJustifyButton",
                  u"reoUseBackColor", u"reoNoConfirmation")
ORV_SET_TYPEINFO(TkfRichEditOptions, TkfRichEditOption)

ORV_COMPONENT_IMPL_PUBLISHED(TkfCustomRichEdit, TCustomRichEdit) {
  // The content is stored as rich text ("Data"), never as the window's plain text.
  p.Str("Caption", &TkfCustomRichEdit::GetText, &TkfCustomRichEdit::SetText).Stored(false);
  p.Object("Lines", &TkfCustomRichEdit::GetLines, &TkfCustomRichEdit::SetLines).Stored(false);
  p.Int("MSVersion", &TkfCustomRichEdit::GetMSVersion, &TkfCustomRichEdit::SetMSVersion, 3);
}

namespace {

// The newest window class wants the library of version 4 or later.
constexpr int kNewestLibraryVersion = 4;
constexpr WPARAM kTypographyAdvanced = 1;  // TO_ADVANCEDTYPOGRAPHY
// Room the text keeps to the right edge of the client area.
constexpr int kRightInset = 2;
// The gutter's edge inside the border, and the text's top inset without a frame.
constexpr int kGutterInset = 2;
constexpr int kTopInset = 2;
constexpr int kBottomInset = 2;
// The printer page is a little wider than its text so that the caret fits.
constexpr int kPrinterWidthSlack = 4;
constexpr int kTwipsPerInch = 1440;
constexpr const char16_t* kOpenLinkQuestion = u"Open the link \"%s\"?";

// Restores a flag when the scope ends, however it ends.
class TFlagScope {
 public:
  // The old value is saved before the flag is overwritten, so scopes nest: if SkipChange is
  // already true when SetEditRect opens its own scope, it is still true afterwards. The flag must
  // outlive the scope, because only a reference is kept.
  TFlagScope(bool& flag, bool value) : FFlag(flag), FSaved(flag) { flag = value; }
  ~TFlagScope() { FFlag = FSaved; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
  bool FSaved;
};

// Changes A to Z only, so the result does not depend on the locale. The parameter is a copy, and
// the caller's text keeps its case.
String LowerAscii(String s) {
  for (Char& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c - u'A' + u'a');
  return s;
}

}  // namespace

// Bold, italic and underline are the three popup entries left out by default; a menu that is to
// show them must include them explicitly.
TkfRichEditPopupOptions kfDefaultPopupOptions() {
  return TkfRichEditPopupOptions{rpoPopupEdit,      rpoPopupCut,     rpoPopupCopy,         rpoPopupPaste,
                                 rpoPopupFont,      rpoPopupBullet,  rpoPopupParagraph,    rpoPopupTabs,
                                 rpoPopupFind,      rpoPopupReplace, rpoPopupInsertObject, rpoPopupMSWordSpellCheck};
}

TkfRichEditOptions kfDefaultEditorOptions() {
  TkfRichEditOptions options;
  // The range relies on the order of the enumeration: the load and save-as options lie before it,
  // and the justify, back colour and no-confirmation options after it. An option inserted between
  // the two ends would be switched on by default.
  for (int o = reoShowSaveExit; o <= reoShowMainMenuIcons; ++o) options.Include(static_cast<TkfRichEditOption>(o));
  return options;
}

bool kfIsSafeLinkScheme(const String& url) {
  const String lower = LowerAscii(url);
  for (const char16_t* scheme : {u"http:", u"https:", u"mailto:"})
    if (lower.rfind(scheme, 0) == 0) return true;
  return false;
}

// ---- creation

TkfCustomRichEdit::TkfCustomRichEdit(TComponent* AOwner) : TCustomRichEdit(AOwner) {
  // An edit keeps its window colour whatever its parent's is.
  SetParentColor(false);
  // The loop must come first: it gives all slots a boolean, and the next three lines then turn
  // those that hold numbers into integers.
  for (Variant& v : Patch) v = false;
  Patch[5] = 0;
  Patch[kfrpFirstPage] = 0;
  Patch[kfrpLastPage] = 0;
  FPrintMargins = std::make_unique<TkfPrintMargins>(this);
  FPrintHeader = std::make_unique<TkfRTFHeaderFooter>();
  FPrintFooter = std::make_unique<TkfRTFHeaderFooter>();
  FEditorPosition = std::make_unique<TkfFormPosition>();
  FPopupOptions = kfDefaultPopupOptions();
  FEditorOptions = kfDefaultEditorOptions();
  CreateDialogs();
  if (HDC dc = GetDC(nullptr)) {
    // SetEditRect falls back on this value when there is no Screen object. The lower bound of 1
    // keeps a device that reports 0 from giving a page of no size.
    ScreenPixelsPerInch = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
    ReleaseDC(nullptr, dc);
  }
  FRichEditOleCallback = new TRichEditOleCallback(this);
  // The control holds a reference of its own, which the destructor gives back with _Release. The
  // object is not deleted directly, as others may hold references too.
  FRichEditOleCallback->_AddRef();
  if (Application) FPrintJobName = Application->GetTitle();
  FLines = std::make_unique<TkfRichEditStrings>(this);
  FFrame = std::make_unique<TkfEditFrame>(this);
}

TkfCustomRichEdit::~TkfCustomRichEdit() {
  // A running monitor ends on its own; it no longer reports back here.
  if (auto* monitor = dynamic_cast<TMonitorThread*>(MSWordThread)) {
    // The thread is not waited for and may outlive the control. Its DoTerminate follows Owner to
    // clear MSWordThread, so Owner must be null before the control goes. This has to happen on the
    // main thread, where DoTerminate reads it as well. After Terminate the loop ends at its next
    // check, normally within its half-second sleep.
    monitor->Owner = nullptr;
    monitor->Terminate();
  }
  FCanvas.reset();
  // The lines wrapper talks to the window: it goes before the window does.
  FLines.reset();
  FRichEditOleCallback->_Release();
}

void TkfCustomRichEdit::CreateDialogs() {
  // At design time no dialogs or popup menu are made here, so code that uses these pointers must
  // expect null.
  if (ComponentState().Contains(csDesigning)) return;
  FindDialog1 = CreateComponent<TFindDialog>(this);
  FindDialog1->SetOptions(TFindOptions{frHideUpDown, frReplace, frReplaceAll});
  FindDialog1->OnFind = [this](TObject* s) { FindHandler(s); };
  FindDialog1->OnClose = [this](TObject* s) { CloseHandler(s); };
  ReplaceDialog1 = CreateComponent<TReplaceDialog>(this);
  ReplaceDialog1->OnReplace = [this](TObject* s) { ReplaceHandler(s); };
  ReplaceDialog1->OnFind = [this](TObject* s) { FindHandler(s); };
  ReplaceDialog1->OnClose = [this](TObject* s) { CloseHandler(s); };
  FontDialog1 = CreateComponent<TFontDialog>(this);
  FontDialog1->SetDevice(fdBoth);
  FontDialog1->SetMinFontSize(0);
  FontDialog1->SetMaxFontSize(0);
  CreatePopupMenu();
  // A menu the control already has wins; the built-in one only fills the gap.
  if (DefaultPopupMenu && !TCustomRichEdit::GetPopupMenu()) SetPopupMenu(DefaultPopupMenu);
}

void TkfCustomRichEdit::Loaded() {
  TCustomRichEdit::Loaded();
  TCustomForm* form = GetParentForm(this);
  // The window may have been made before the stored properties were all read, so one that turns
  // out to be invisible is hidden explicitly. On a form in the designer it stays in view.
  if (form && !form->ComponentState().Contains(csDesigning) && !GetVisible() && HandleAllocated())
    ShowWindow(GetHandle(), SW_HIDE);
  if (!(form && form->ComponentState().Contains(csDesigning))) SetPopupCaptions();
}

void TkfCustomRichEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomRichEdit::Notification(AComponent, Operation);
  // These are plain pointers to components that can be freed before the control. Clearing them
  // here keeps later code from using a freed object. The speed buttons may belong to another owner
  // and report here because their setters call FreeNotification.
  if (Operation != opRemove) return;
  if (AComponent == FUserSpeedButton1) FUserSpeedButton1 = nullptr;
  if (AComponent == FUserSpeedButton2) FUserSpeedButton2 = nullptr;
  if (AComponent == FindDialog1) FindDialog1 = nullptr;
  if (AComponent == ReplaceDialog1) ReplaceDialog1 = nullptr;
  if (AComponent == FontDialog1) FontDialog1 = nullptr;
  if (AComponent == DefaultPopupMenu) DefaultPopupMenu = nullptr;
}

// ---- properties

void TkfCustomRichEdit::SetLines(TStrings* Value) { ILines()->Assign(Value); }
void TkfCustomRichEdit::SetPrintMargins(TkfPrintMargins* Value) { FPrintMargins->Assign(Value); }
void TkfCustomRichEdit::SetPrintHeader(TkfRTFHeaderFooter* Value) { FPrintHeader->Assign(Value); }
void TkfCustomRichEdit::SetPrintFooter(TkfRTFHeaderFooter* Value) { FPrintFooter->Assign(Value); }

void TkfCustomRichEdit::SetAutoURLDetect(bool Value) {
  if (FAutoURLDetect == Value) return;
  FAutoURLDetect = Value;
  if (!HandleAllocated()) return;
  HWND h = GetHandle();
  // Two switches are needed: the first makes the window mark addresses as links, the second makes
  // it send EN_LINK, which WndProc passes to HandleLink. The mask is read before it is written so
  // that other events stay enabled. Without a window only the field changes, and CreateWnd applies
  // it later.
  SendMessage(h, EM_AUTOURLDETECT, Value ? 1 : 0, 0);
  auto mask = static_cast<LPARAM>(SendMessage(h, EM_GETEVENTMASK, 0, 0));
  mask = Value ? (mask | static_cast<LPARAM>(ENM_LINK)) : (mask & ~static_cast<LPARAM>(ENM_LINK));
  SendMessage(h, EM_SETEVENTMASK, 0, mask);
}

void TkfCustomRichEdit::SetEditWidth(TkfRichEditWidth Value) {
  if (FEditWidth == Value) return;
  FEditWidth = Value;
  if (HandleAllocated()) SetEditRect();
}

TkfRichEditWidth TkfCustomRichEdit::EffectiveEditWidth() const {
  // Printer size needs at least one installed printer, because SetEditRect measures the page on
  // the printer's device context. With none, the control behaves as rewWindowSize while FEditWidth
  // keeps the chosen value.
  if (FEditWidth != rewPrinterSize) return rewWindowSize;
  TStrings* printers = Printer()->GetPrinters();
  return printers && printers->GetCount() > 0 ? rewPrinterSize : rewWindowSize;
}

void TkfCustomRichEdit::SetFrame(TkfEditFrame* Value) { FFrame->Assign(Value); }

void TkfCustomRichEdit::SetGutterWidth(int Value) {
  if (FGutterWidth == Value) return;
  FGutterWidth = Value;
  if (HandleAllocated()) SetEditRect();
}

void TkfCustomRichEdit::SetHideSelection(bool Value) {
  if (FHideSelection == Value) return;
  FHideSelection = Value;
  if (!HandleAllocated()) return;
  // The window takes the style as it is: a new window would lose the
  // selection that a find dialog is about to show.
  HWND h = GetHandle();
  LONG style = GetWindowLong(h, GWL_STYLE);
  style = Value ? (style & ~static_cast<LONG>(ES_NOHIDESEL)) : (style | static_cast<LONG>(ES_NOHIDESEL));
  SetWindowLong(h, GWL_STYLE, style);
  Invalidate();
}

void TkfCustomRichEdit::SetOleOptions(TkfRichEditOleOptions Value) {
  if (FOLEOptions == Value) return;
  FOLEOptions = Value;
  // The window is made again for the new options; DestroyWnd and CreateWnd carry the content
  // across as a stream.
  if (HandleAllocated()) RecreateWnd();
}

void TkfCustomRichEdit::SetTitle(const String& Value) {
  if (FTitle != Value) FTitle = Value;
}

void TkfCustomRichEdit::SetUserSpeedButton1(TSpeedButton* Value) {
  if (FUserSpeedButton1 == Value) return;
  FUserSpeedButton1 = Value;
  if (Value) {
    // Asks the button to report its destruction, which Notification needs in order to clear the
    // field.
    Value->FreeNotification(this);
    Value->SetVisible(false);
  }
}

void TkfCustomRichEdit::SetUserSpeedButton2(TSpeedButton* Value) {
  if (FUserSpeedButton2 == Value) return;
  FUserSpeedButton2 = Value;
  if (Value) {
    Value->FreeNotification(this);
    Value->SetVisible(false);
  }
}

void TkfCustomRichEdit::SetWordWrap(bool Value) {
  TCustomRichEdit::SetWordWrap(Value);
  FWordWrap = Value;
}

TkfRichSelectionType TkfCustomRichEdit::GetSelectionType() {
  TkfRichSelectionType result;
  if (!HandleAllocated()) return result;
  // The answer is a set of bits, so several members can be included at once: three selected
  // characters give both kfstText and kfstMultiChar. An empty selection, or no window, gives the
  // empty set.
  const LRESULT type = SendMessage(GetHandle(), EM_SELECTIONTYPE, 0, 0);
  if (type & SEL_TEXT) result.Include(kfstText);
  if (type & SEL_OBJECT) result.Include(kfstObject);
  if (type & SEL_MULTICHAR) result.Include(kfstMultiChar);
  if (type & SEL_MULTIOBJECT) result.Include(kfstMultiObject);
  return result;
}

String TkfCustomRichEdit::DoGetSelText() {
  if (!Patch[kfrpWide].AsBoolean()) return TCustomRichEdit::GetSelText();
  CHARRANGE range;
  SendMessage(GetHandle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  // The window writes a terminating null after the text, hence the extra character. A selection
  // from 5 to 9 gets a buffer of 5, the window reports 4, and the text is cut to 4. The maximum
  // and the clamp keep an odd range or answer from giving a negative or too large size.
  String text(static_cast<std::size_t>(std::max<LONG>(range.cpMax - range.cpMin, 0)) + 1, u'\0');
  const LRESULT n = SendMessage(GetHandle(), EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(n, 0, static_cast<LRESULT>(text.size()))));
  return text;
}

void TkfCustomRichEdit::SetSelText(const String& Value) {
  if (!Patch[kfrpWide].AsBoolean()) {
    TCustomRichEdit::SetSelText(Value);
    return;
  }
  // The zero argument tells the window not to record the replacement for undo.
  SendMessage(GetHandle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(Value.c_str()));
}

void TkfCustomRichEdit::DoURLOpen(const String& URL, bool& UseDefault) {
  if (OnURLOpen) OnURLOpen(this, URL, UseDefault);
}

bool TkfCustomRichEdit::IsTransparentFrame() {
  return FFrame->GetTransparent() && FFrame->IsFrameEffective() && !kfIsDesigning(this);
}

void TkfCustomRichEdit::DoInitDialog(TForm* Form) {
  if (OnInitDialog) OnInitDialog(Form);
}

void TkfCustomRichEdit::DoCloseDialog(TForm* Form) {
  if (OnCloseDialog) OnCloseDialog(Form);
}

void TkfCustomRichEdit::DoCreateDialog(TForm* Form) {
  if (OnCreateDialog) OnCreateDialog(Form);
}

// ---- the window

void TkfCustomRichEdit::CreateParams(TCreateParams& Params) {
  // Below version 2 the base class settles everything: the styles and the kfrpWide entry set
  // further down are left alone.
  if (FRichEditVersion < 2) {
    TCustomRichEdit::CreateParams(Params);
    FWindowClassName = RICHEDIT_CLASS;
    return;
  }
  // Every library version is part of the platform: the newest one counts as
  // loaded whenever the control asks for it.
  const bool loaded50 = FMSVersion >= kNewestLibraryVersion;
  TCustomRichEdit::CreateParams(Params);
  // The classic patch beats everything else. Otherwise FMSVersion 4 or more gives the newest class
  // unless kfrpNo50Class forbids it, and FMSVersion 3 gives RICHEDIT_CLASS20A.
  const bool classic = Patch[kfrpClassicClass].AsBoolean();
  const Char* className = RICHEDIT_CLASS10;
  if (loaded50 && !classic && !Patch[kfrpNo50Class].AsBoolean()) className = RICHEDIT_CLASS;
  else if (!classic) className = RICHEDIT_CLASS20A;
  CreateSubClass(Params, className);
  FWindowClassName = className;
  if (!FHideScrollBars) Params.Style |= ES_DISABLENOSCROLL;
  if (!FHideSelection) Params.Style |= ES_NOHIDESEL;
  else Params.Style &= ~ES_NOHIDESEL;
  // With these class styles, each change of size would repaint the whole window.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
  if (IsTransparentFrame()) Params.ExStyle |= WS_EX_TRANSPARENT;
  // DoGetSelText, SetSelText and HandleLink read this entry to choose their way of talking to the
  // window, so it is set anew for each window.
  Patch[kfrpWide] = loaded50;
}

void TkfCustomRichEdit::CreateWnd() {
  // While this is set, the EM_STREAMIN branch of WndProc does not take print settings from the
  // text. Otherwise, putting the saved content back would overwrite settings changed since the
  // document was loaded.
  TFlagScope reloading(FReloadingContent, true);
  InitEditRect = false;
  {
    TFlagScope skip(SkipChange, true);
    TCustomRichEdit::CreateWnd();
  }
  HWND h = GetHandle();
  if (FRichEditVersion > 1) SendMessage(h, EM_SETTYPOGRAPHYOPTIONS, kTypographyAdvanced, kTypographyAdvanced);
  // Embedded objects have no interface on this platform: every control works
  // as one with reoDisableOLE, so there is no interface to fetch and no
  // callback to register.
  if (UseReloadStream && ReloadStream) {
    ReloadStream->SetPosition(0);
    const int maxLength = GetMaxLength();
    // The limit is one higher while the content is read back, for example 101 for a limit of 100.
    // Restore puts the old limit back even if loading raises. A maximum of 0 is left untouched.
    if (maxLength > 0) SetMaxLength(maxLength + 1);
    struct Restore {
      TkfCustomRichEdit* self;
      int maxLength;
      ~Restore() {
        if (maxLength > 0) self->SetMaxLength(maxLength);
      }
    } restore{this, maxLength};
    TFlagScope skip(SkipChange, true);
    ILines()->LoadFromStream(ReloadStream.get());
  }
  if (FAutoURLDetect) {
    SendMessage(h, EM_AUTOURLDETECT, 1, 0);
    SendMessage(h, EM_SETEVENTMASK, 0, SendMessage(h, EM_GETEVENTMASK, 0, 0) | static_cast<LPARAM>(ENM_LINK));
  }
  if (IsTransparentFrame() && GetParent()) kfClearClipChildren(GetParent());
  SetEditRect();
  if (!IsTransparentFrame() && !kfIsGridPaintCopy(this) && FFrame->GetEnabled() && !Focused() &&
      FFrame->NonFocusColor != clNone && !kfIsDesigning(this)) {
    // The control's own colour is noted only once. When the window is made again, GetColor may
    // already return NonFocusColor, and noting that would lose the original.
    if (LastColor == clNone) LastColor = GetColor();
    SetColor(FFrame->NonFocusColor);
  }
}

void TkfCustomRichEdit::DestroyWnd() {
  UseReloadStream = false;
  if (HandleAllocated()) {
    // The content is saved only when a later window is to show it again, not when the parent
    // changes or the control is being destroyed. UseReloadStream was cleared at the top, so
    // CreateWnd then ignores an older stream.
    if (!InParentChanging && !ComponentState().Contains(csDestroying)) {
      if (!ReloadStream) ReloadStream = std::make_unique<TkfRichMemoryStream>();
      ReloadStream->SetSize(0);
      ReloadStream->SetPosition(0);
      const bool plain = GetPlainText();
      // Plain text is switched off for the save so that formatting gets into the stream, and the
      // user's setting is put back afterwards.
      SetPlainText(false);
      ILines()->SaveToStream(ReloadStream.get());
      SetPlainText(plain);
      UseReloadStream = true;
    }
    TFlagScope skip(SkipChange, true);
    ILines()->Clear();
  }
  TCustomRichEdit::DestroyWnd();
}

TWinControl* TkfCustomRichEdit::ParentGrid() const {
  TWinControl* parent = GetParent();
  // The test goes by class name along the ancestry, so descendants of TCustomGrid count too. Only
  // the direct parent is looked at.
  return parent && kfObjectInheritsFrom(parent, u"TCustomGrid") ? parent : nullptr;
}

void TkfCustomRichEdit::GiveKeyToGrid(WORD& Key, TShiftState Shift) {
  TWinControl* grid = ParentGrid();
  if (!grid) return;
  // The focus moves first, and the key is passed on only if the grid really got it. The key is
  // used up either way, so the edit does not act on it as well. Without a grid it stays as it was.
  if (grid->GetVisible() && grid->CanFocus()) grid->SetFocus();
  if (grid->Focused()) grid->Perform(WM_KEYDOWN, Key, 0);
  Key = 0;
}

void TkfCustomRichEdit::SetEditRect() {
  if (!HandleAllocated()) return;
  TFlagScope skip(SkipChange, true);
  RECT r{};
  const int clientWidth = GetClientWidth();
  if (EffectiveEditWidth() == rewPrinterSize) {
    TPrinter* printer = Printer();
    HDC dc = printer->GetHandle();
    // Both resolutions are divisors below, so an answer of 0 is raised to 1.
    const int dpiX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
    const int dpiY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
    const int pageWidth = GetDeviceCaps(dc, PHYSICALWIDTH);
    const int pageHeight = GetDeviceCaps(dc, PHYSICALHEIGHT);
    const int screenDpi = Screen ? Screen->GetPixelsPerInch() : ScreenPixelsPerInch;
    r.left = FGutterWidth;
    r.top = 0;
    // The text is as wide as the printed text: the page less the side margins.
    const double margins =
        MarginToTwips(FPrintMargins->GetLeft() + FPrintMargins->GetRight()) / static_cast<double>(kTwipsPerInch);
    // Page width in inches less the margins, in screen pixels. A page 5100 dots wide at 600 dpi is
    // 8.5 inches; with margins of 1440 twips (1 inch) in total, 7.5 inches remain, which is 720
    // pixels at 96 dpi. A gutter of 12 and the slack of 4 make the right edge 736.
    r.right = static_cast<LONG>((static_cast<double>(pageWidth) / dpiX - margins) * screenDpi) + FGutterWidth +
              kPrinterWidthSlack;
    r.bottom = MulDiv(pageHeight, screenDpi, dpiY);
  } else {
    r.bottom = GetHeight();
    r.right = clientWidth - kRightInset;
    const bool noBorder = GetBorderStyle() == bsNone;
    // The order of the cases matters: a borderless edit in the inspector or a grid gets its tight
    // cell layout even if its frame is enabled. With none of these, a gutter of 12 in a client
    // area 200 wide and a control 100 high gives left 10, top 2, right 198, bottom 98.
    if (noBorder && kfIsInInspector(this)) {
      r.top = 0;
      r.left = FGutterWidth - kGutterInset;
    } else if (noBorder && ParentGrid()) {
      r.top = 1;
      r.left = FGutterWidth - 1;
    } else if (FFrame->GetEnabled()) {
      TRect loc{r.left, r.top, r.right, r.bottom};
      FFrame->GetEditRectForFrame(loc);
      r = RECT{loc.left, loc.top, loc.right, loc.bottom};
      r.left += FGutterWidth - kGutterInset;
      if (GetWindowLong(GetHandle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT) r.top -= 1;
      r.bottom -= kBottomInset;
    } else {
      r.top = kTopInset;
      r.left = FGutterWidth - kGutterInset;
      r.bottom -= kBottomInset;
      r.right = clientWidth - kRightInset;
    }
    // Without a gutter the text still starts inside the window.
    r.left = std::max<LONG>(r.left, 0);
  }
  SendMessage(GetHandle(), EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
  InitEditRect = true;
}

void TkfCustomRichEdit::WMSize(TMessage& M) {
  TCustomRichEdit::WMSize(M);
  // In printer size the rectangle depends on the page and not on the window, so resizing leaves it
  // alone.
  if (EffectiveEditWidth() == rewWindowSize) SetEditRect();
}

void TkfCustomRichEdit::SelectionChange() {
  TCustomRichEdit::SelectionChange();
  if (!FFrame->GetEnabled() || !Focused()) return;
  RECT r{};
  SendMessage(GetHandle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  // The character at the top left of the text shows whether the view has scrolled. If it or the
  // line count differs from last time, the gutter no longer matches the lines, and the strip from
  // 2 to the text's left edge is repainted. A text starting at 10 repaints columns 2 to 9.
  POINT pt{r.left + 1, r.top + 1};
  const auto charPos = static_cast<int>(SendMessage(GetHandle(), EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&pt)));
  const auto lineCount = static_cast<int>(SendMessage(GetHandle(), EM_GETLINECOUNT, 0, 0));
  if ((charPos != OldCharPos || lineCount != OldLineCount) && r.left > 2) {
    RECT gutter{2, r.top, r.left, r.bottom};
    InvalidateRect(GetHandle(), &gutter, FALSE);
  }
  OldCharPos = charPos;
  OldLineCount = lineCount;
}

// ---- messages

void TkfCustomRichEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case EM_FINDTEXT:
    case EM_FINDTEXTW:
      // Newer rich edit windows search backwards unless this bit is set, so it is added for each
      // search unless the patch turns that off.
      if (!Patch[kfrpNoFindDown].AsBoolean()) Message.WParam |= FR_DOWN;
      break;
    case WM_LBUTTONDOWN:
      if (GetParent() && kfObjectInheritsFrom(GetParent(), u"TkfDBGrid")) {
        // A click noted in ClickTime and this one can together form a double click. With ClickTime
        // 10000, a message at 10300 and a limit of 500 ms, 300 ms have passed and the message is
        // changed. Zero means no click was noted, a negative difference is ignored, and the time
        // is used once.
        const auto elapsed = static_cast<long long>(GetMessageTime()) - ClickTime;
        if (ClickTime != 0 && elapsed >= 0 && elapsed < static_cast<long long>(GetDoubleClickTime()))
          Message.Msg = WM_LBUTTONDBLCLK;
        ClickTime = 0;
      }
      break;
    case CN_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(Message.LParam);
      if (hdr && hdr->code == EN_LINK) {
        HandleLink(hdr);
        Message.Result = 0;
        // The base class does not see link notifications.
        return;
      }
      break;
    }
    case WM_KEYDOWN:
      // Tab and Enter of a grid cell belong to the grid.
      if (!ComponentState().Contains(csDesigning) && ParentGrid()) {
        WORD key = static_cast<WORD>(Message.WParam);
        const TShiftState shift = GetShiftState();
        const bool ctrl = shift.Contains(ssCtrl);
        bool toGrid = false;
        // Enter stays in the edit only if it wants returns and Ctrl is up; Ctrl+Enter goes to the
        // grid in either case. Tab goes there only if the grid has goTabs.
        if (key == VK_RETURN) toGrid = !(GetWantReturns() && !ctrl);
        if (key == VK_TAB) {
          auto* grid = dynamic_cast<TCustomGrid*>(ParentGrid());
          toGrid = grid && grid->GetOptions().Contains(goTabs);
        }
        if (toGrid) {
          GiveKeyToGrid(key, shift);
          Message.Result = 0;
          return;
        }
      }
      break;
    case WM_CHAR:
      // The tab character arrives as a message of its own after the key press, so it is dropped
      // here even if the grid has already taken the key. Otherwise it would end up in the cell's
      // text.
      if (Message.WParam == u'\t' && ParentGrid()) {
        Message.Result = 0;
        return;
      }
      break;
    case WM_VSCROLL:
      if (IsTransparentFrame() && CanFocus()) SetFocus();
      break;
    case EM_STREAMIN: {
      // The base class runs first because dwError is known only after the load. Print settings are
      // taken only from a complete rich text document loaded without error, not from text inserted
      // at the selection. The return keeps the message from being handled twice.
      TCustomRichEdit::WndProc(Message);
      const auto* stream = reinterpret_cast<const EDITSTREAM*>(Message.LParam);
      if ((Message.WParam & SF_RTF) && !(Message.WParam & SFF_SELECTION) && stream && stream->dwError == 0 &&
          !FReloadingContent)
        TakePrintSettingsOfDocument();
      return;
    }
    default: break;
  }
  TCustomRichEdit::WndProc(Message);
}

void TkfCustomRichEdit::Dispatch(TMessage& M) {
  if (M.Msg == EM_FORMATRANGE) {
    // Goes straight to the window's original procedure, past any message handlers of the base
    // classes.
    M.Result = CallWindowProc(GetDefWndProc(), GetHandle(), M.Msg, M.WParam, M.LParam);
    return;
  }
  TCustomRichEdit::Dispatch(M);
}

void TkfCustomRichEdit::WMEraseBkgnd(TMessage& M) {
  const bool copy = kfIsPaintCopy(GetControlState());
  if ((copy && IsTransparentFrame()) || kfIsGridPaintCopy(this) || SkipErase) {
    // A result of 1 tells Windows that the background is dealt with, so what is already painted
    // there stays.
    M.Result = 1;
    return;
  }
  TCustomRichEdit::WMEraseBkgnd(M);
}

void TkfCustomRichEdit::CMFontChanged(TMessage& M) {
  // Calls TWinControl directly, so TCustomRichEdit's own handling of a font change does not run;
  // the lines below do that work and send only attributes that differ.
  TWinControl::CMFontChanged(M);
  if (!HandleAllocated()) return;
  // The default text follows the font, one attribute at a time.
  TTextAttributes* def = GetDefAttributes();
  TFont* font = GetFont();
  if (def->GetName() != font->GetName()) def->SetName(font->GetName());
  if (def->GetSize() != font->GetSize()) def->SetSize(font->GetSize());
  if (def->GetStyle() != font->GetStyle()) def->SetStyle(font->GetStyle());
  if (def->GetColor() != font->GetColor()) def->SetColor(font->GetColor());
  if (def->GetCharset() != font->GetCharset()) def->SetCharset(font->GetCharset());
}

void TkfCustomRichEdit::CMShowingChanged(TMessage& M) {
  TCustomRichEdit::CMShowingChanged(M);
  TWinControl* parent = GetParent();
  // An aligned parent whose width or height is still 0 when the control appears has no usable
  // layout yet, so alignment is requested again.
  if (Showing() && parent && parent->GetAlign() != alNone && (parent->GetWidth() == 0 || parent->GetHeight() == 0) &&
      !Patch[kfrpNoRealign].AsBoolean())
    RequestAlign();
}

void TkfCustomRichEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomRichEdit::MouseDown(Button, Shift, X, Y);
  BeforePopup = true;
}

void TkfCustomRichEdit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The base call can run event handlers that lead back here; the nested call is ignored.
  if (InMouseUp) return;
  TFlagScope guard(InMouseUp, true);
  TCustomRichEdit::MouseUp(Button, Shift, X, Y);
  URLDetectButtonPressed = false;
}

// ---- links

void TkfCustomRichEdit::HandleLink(const void* Link) {
  const auto* link = static_cast<const ENLINK*>(Link);
  HWND h = GetHandle();
  String text(static_cast<std::size_t>(std::max<LONG>(link->chrg.cpMax - link->chrg.cpMin, 0)) + 1, u'\0');
  TEXTRANGEW range;
  range.chrg = link->chrg;
  range.lpstrText = text.data();
  const LRESULT n = SendMessage(h, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(n, 0, static_cast<LRESULT>(text.size()))));
  // A link opens on release, and only after a press on it was noted here. In a window that is not
  // wide, the pointer's character must also lie inside the link: for a range from 10 to 25,
  // position 24 counts and 25 does not.
  if (link->msg == WM_LBUTTONDOWN && (link->wParam & MK_LBUTTON)) {
    URLDetectButtonPressed = true;
    if (!Patch[kfrpWide].AsBoolean()) {
      POINT pt{GET_X_LPARAM(link->lParam), GET_Y_LPARAM(link->lParam)};
      const auto pos = static_cast<LONG>(SendMessage(h, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&pt)));
      if (pos < link->chrg.cpMin || pos >= link->chrg.cpMax) URLDetectButtonPressed = false;
    }
    return;
  }
  if (link->msg != WM_LBUTTONUP || !URLDetectButtonPressed) return;
  URLDetectButtonPressed = false;
  bool useDefault = true;
  DoURLOpen(text, useDefault);
  // A handler that clears the flag has dealt with the link itself, so neither the question nor the
  // opening follows.
  if (!useDefault) return;
  // Web and mail links open at once; anything else (a program, a file) only
  // when the user agrees: documents come from shared databases.
  if (!kfIsSafeLinkScheme(text) &&
      MessageDlg(Format(kOpenLinkQuestion, {text}), mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
    return;
  const TCursor saved = Screen->GetCursor();
  Screen->SetCursor(crHourGlass);
  ShellExecute(h, u"OPEN", text.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // If the hourglass was already showing, the cursor goes to the default one, so that it does not
  // stay an hourglass after the link has opened.
  Screen->SetCursor(saved == crHourGlass ? crDefault : saved);
}

void TkfCustomRichEdit::SetHideScrollBars(bool Value) {
  if (FHideScrollBars == Value) return;
  FHideScrollBars = Value;
  // The scroll bar style is set in CreateParams, so it takes effect only with a new window. When
  // bars are not hidden, ES_DISABLENOSCROLL keeps them in view, greyed out, even if there is
  // nothing to scroll.
  if (HandleAllocated()) RecreateWnd();
}
