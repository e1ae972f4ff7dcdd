// File edits: TKLXCustomFileEdit is the browse edit made to hold a file
// name. Besides the shortened display of a long path it can show the name
// part alone; the full text behind either display is what Filename gives.
// TKLXFileOpenEdit browses with the platform's file-open dialog.
#pragma once
#include "klx/edits/KLXBrowseEdit.h"
#include "platform/vcl/Dialogs.h"

class TKLXCustomFileEdit : public TKLXCustomBrowseEdit {
  ORV_CLASS(TKLXCustomFileEdit, TKLXCustomBrowseEdit)

 public:
  explicit TKLXCustomFileEdit(TComponent* AOwner);

  // The whole text also while a shortened one is shown.
  const String& GetText() override { return HasFocus() || !FMinimizeName ? FText.Whole() : FFullText; }
  String GetFilename();
  void SetFilename(const String& Value);
  const String& GetFullText() const { return FFullText; }
  bool GetFilenameOnly() const { return FFilenameOnly; }
  void SetFilenameOnly(bool Value);
  // Takes effect at the next refresh of the display.
  bool GetMinimizeName() const { return FMinimizeName; }
  void SetMinimizeName(bool Value) { FMinimizeName = Value; }
  bool GetStartWithLastPath() const { return FStartWithLastPath; }
  void SetStartWithLastPath(bool Value) { FStartWithLastPath = Value; }
  bool GetStartWithLastName() const { return FStartWithLastName; }
  void SetStartWithLastName(bool Value) { FStartWithLastName = Value; }
  TOpenOptions GetOptions() const { return FOptions; }
  void SetOptions(TOpenOptions Value) { FOptions = Value; }

 protected:
  void Loaded() override;
  void UpdateDisplayText();
  void DoEnter() override;
  void DoExit() override;
  void TextAssigned() override;

  String FFullText;
  TOpenOptions FOptions;

 private:
  bool FFilenameOnly = false;
  bool FStartWithLastPath = false;
  bool FStartWithLastName = false;
  bool FMinimizeName = false;
};

class TKLXFileOpenEdit : public TKLXCustomFileEdit {
  ORV_CLASS(TKLXFileOpenEdit, TKLXCustomFileEdit)

 public:
  explicit TKLXFileOpenEdit(TComponent* AOwner);

  const String& GetTitle() const { return FTitle; }
  void SetTitle(const String& Value) { FTitle = Value; }
  const String& GetInitialDir() const { return FInitialDir; }
  void SetInitialDir(const String& Value) { FInitialDir = Value; }
  const String& GetFilter() const { return FFilter; }
  void SetFilter(const String& Value) { FFilter = Value; }
  const String& GetDefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const String& Value) { FDefaultExt = Value; }

 protected:
  void DoBrowse() override;

 private:
  String FTitle;
  String FInitialDir;
  String FFilter;
  String FDefaultExt;
};
