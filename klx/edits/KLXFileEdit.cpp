// The file edit base and the file-open edit.
#include "klx/edits/KLXFileEdit.h"

#include <memory>

#include "klx/edits/KLXSBtn.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

// Keeps a file name in two forms: FText is what the edit shows, and FFullText holds the whole text
// while a shortened form is on display. UpdateDisplayText saves FText to FFullText and then
// shortens the display, so it relies on FText being whole when it starts. Gaining the focus puts a
// minimized text back in full, and losing it saves and shortens again. The file-open edit fills
// its dialog from FFullText and hands the chosen name to SetText.
ORV_COMPONENT_IMPL(TKLXCustomFileEdit, TKLXCustomBrowseEdit)
ORV_COMPONENT_IMPL_PUBLISHED(TKLXFileOpenEdit, TKLXCustomFileEdit) {
  using C = TKLXFileOpenEdit;
  p.Bool("FilenameOnly", &C::GetFilenameOnly, &C::SetFilenameOnly, false)
      .NoDefaultValue()
      .Bool("StartWithLastPath", &C::GetStartWithLastPath, &C::SetStartWithLastPath, false)
      .Bool("StartWithLastName", &C::GetStartWithLastName, &C::SetStartWithLastName, false)
      .Bool("MinimizeName", &C::GetMinimizeName, &C::SetMinimizeName, false)
      .Set("Options", &C::GetOptions, &C::SetOptions, TOpenOptions{ofHideReadOnly})
      .Bool("ReadOnly", &C::GetReadOnly, &C::SetReadOnly, false)
      .Str("Title", &C::GetTitle, &C::SetTitle)
      .Str("InitialDir", &C::GetInitialDir, &C::SetInitialDir)
      .Str("Filter", &C::GetFilter, &C::SetFilter)
      .Str("DefaultExt", &C::GetDefaultExt, &C::SetDefaultExt)
      .Str("Filename", &C::GetFilename, &C::SetFilename);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXFileOpenEditClass, UnitLevel::KlxEdits, 5, [] { RegisterClass(TKLXFileOpenEdit::StaticClass()); },
         [] { UnRegisterClass(TKLXFileOpenEdit::StaticClass()); });

namespace {
// The button's picture: a strip of two 14 x 13 images, a sheet of paper and
// the same sheet open; the button shows the left one.
constexpr int kStripHeight = 13;
const char* const kFileStrip[kStripHeight] = {
    "...kkkkkkk.......kkkkkkk.....",
    "...kwwwwwkk......kwwwwwkk....",
    "...kwwwwwkwk.....kwwwwwkwk...",
    "...kwwwwwkkkk....kwwwwwkkkk..",
    "...kwkkkwwwwk..kkkkkkkkkkwk..",
    "...kwwwwwwwwk.kyyyyyyyyykwk..",
    "...kwkkkkkwwk.kyyyyyyyyykwk..",
    "...kwwwwwwwwk..kyyyyyyyyykk..",
    "...kwkkkkkwwk..kyyyyyyyyyk...",
    "...kwwwwwwwwk...kyyyyyyyyk...",
    "...kwkkkkkwwk...kyyyyyyyyk...",
    "...kwwwwwwwwk....kkkkkkkkk...",
    "...kkkkkkkkkk................",
};
// Two images of 14 pixels. It must match the length of the strings above, as LoadFileStrip reads
// this many characters from each row.
constexpr int kStripWidth = 28;

TColor StripColor(char c) {
  switch (c) {
    case 'k': return clBlack;
    case 'w': return clWhite;
    case 'y': return clYellow;
    default: return clOlive;  // the transparent colour: the bottom-left pixel
  }
}

void LoadFileStrip(TBitmap* Bitmap) {
  // Pixels are set at 32 bits and reduced afterwards; the four colours used all belong to the 16
  // standard ones, so 4 bits can hold them.
  Bitmap->SetPixelFormat(pf32bit);
  Bitmap->SetSize(kStripWidth, kStripHeight);
  TCanvas* canvas = Bitmap->GetCanvas();
  for (int y = 0; y < kStripHeight; ++y)
    for (int x = 0; x < kStripWidth; ++x) canvas->SetPixel(x, y, StripColor(kFileStrip[y][x]));
  Bitmap->SetPixelFormat(pf4bit);
}
}  // namespace

// ---------------------------------------------------------------- file edit

TKLXCustomFileEdit::TKLXCustomFileEdit(TComponent* AOwner) : TKLXCustomBrowseEdit(AOwner) {}

// With the focus FText counts, because typing does not reach FFullText before DoExit.
String TKLXCustomFileEdit::GetFilename() { return HasFocus() || !FMinimizeName ? FText : FFullText; }

void TKLXCustomFileEdit::SetFilename(const String& Value) {
  SetText(Value);
  // With the focus the text stays whole for editing; DoExit shortens it later.
  if (!HasFocus()) UpdateDisplayText();
}

void TKLXCustomFileEdit::SetFilenameOnly(bool Value) {
  if (Value == FFilenameOnly) return;
  FFilenameOnly = Value;
  UpdateDisplayText();
}

void TKLXCustomFileEdit::Loaded() {
  TKLXCustomBrowseEdit::Loaded();
  FFullText = FText;
}

// The order matters: FFullText must be taken before SetText replaces FText. For C:\a\b.txt with
// FFilenameOnly set, FFullText keeps the path and the edit shows b.txt. With both flags set,
// MinimizedText works on the name part alone.
void TKLXCustomFileEdit::UpdateDisplayText() {
  FFullText = FText;
  if (FFilenameOnly) SetText(ExtractFileName(FText));
  if (FMinimizeName) SetText(MinimizedText(FText));
}

void TKLXCustomFileEdit::DoEnter() {
  TKLXCustomBrowseEdit::DoEnter();
  // DoExit copies FText to FFullText, so a shortened text left standing here would replace the
  // whole one.
  if (FMinimizeName) SetText(FFullText);
}

void TKLXCustomFileEdit::DoExit() {
  ResetScroll();
  // Done before the inherited exit code, so that whatever runs there finds FFullText up to date.
  UpdateDisplayText();
  TKLXCustomBrowseEdit::DoExit();
}

void TKLXCustomFileEdit::TextAssigned() {
  // UpdateDisplayText also assigns text, and its shortened form must not overwrite the whole one.
  // FFullText is therefore kept as long as ShowsFullText accepts the new text as a display of it.
  if (!HasFocus() && (FFullText.empty() || !ShowsFullText(FFullText))) FFullText = FText;
  TKLXCustomBrowseEdit::TextAssigned();
}

// ---------------------------------------------------------------- file-open edit

TKLXFileOpenEdit::TKLXFileOpenEdit(TComponent* AOwner) : TKLXCustomFileEdit(AOwner) {
  // Must equal the default declared for Options in the property list, since form data may leave
  // out a value that equals the declared default.
  FOptions = TOpenOptions{ofHideReadOnly};
  auto strip = std::make_unique<TBitmap>();
  LoadFileStrip(strip.get());
  // Cuts the strip from 28 to 14 pixels, which leaves the left image.
  strip->SetWidth(strip->GetWidth() / 2);
  GetCustomButtons()->Items(0)->SetGlyph(strip.get());
}

void TKLXFileOpenEdit::DoBrowse() {
  if (!HasFocus() && CanFocus()) SetFocus();
  auto dlg = std::make_unique<TOpenDialog>(Application);
  dlg->SetOptions(FOptions);
  dlg->SetTitle(FTitle);
  const String lastDir = FFullText.empty() ? String() : ExtractFilePath(FFullText);
  // The last folder is used only if it still exists; a bare name such as b.txt has none, so
  // FInitialDir applies.
  dlg->SetInitialDir(GetStartWithLastPath() && !lastDir.empty() && DirectoryExists(lastDir) ? lastDir : FInitialDir);
  dlg->SetFileName(GetStartWithLastName() && !FFullText.empty() ? ExtractFileName(FFullText) : GetFilename());
  dlg->SetFilter(FFilter);
  dlg->SetDefaultExt(FDefaultExt);
  // Called after all settings, so a handler can override any of them. OnDlgChange follows only an
  // accepted dialog, OnBrowse also a cancelled one.
  if (OnBeforeBrowse) OnBeforeBrowse(dlg.get());
  if (dlg->Execute()) {
    SetText(dlg->GetFileName());
    if (OnDlgChange) OnDlgChange(this);
  }
  if (OnBrowse) OnBrowse(dlg.get());
}
