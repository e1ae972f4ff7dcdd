// Browse edits: TKLXCustomBrowseEdit is the edit with one embedded button,
// the browse button, whose click runs the descendant's browse action.
// TKLXBrowseEdit browses for a folder with TKLXBrowseDlg; while it does not
// have the focus it can show the path shortened to its width, and still
// gives the whole path to whoever reads it.
#pragma once
#include "klx/edits/KLXBrowseDlg.h"
#include "klx/edits/KLXCustomEdit.h"

class TKLXCustomBrowseEdit : public TKLXCustomEdit {
  ORV_CLASS(TKLXCustomBrowseEdit, TKLXCustomEdit)

 public:
  explicit TKLXCustomBrowseEdit(TComponent* AOwner);

  // Fired with the edit after a browse changed the text.
  TNotifyEvent OnDlgChange;
  // Fired with the dialog just before it runs, and after it closed.
  TNotifyEvent OnBeforeBrowse;
  TNotifyEvent OnBrowse;

 protected:
  virtual void DoBrowse() {}
  void BrowseButtonClick(TObject* Sender, int Index) { DoBrowse(); }
  void Loaded() override;
  // S shortened to the width of the text area in the edit's font.
  String MinimizedText(const String& S);
  // Whether a text assigned while unfocused is the full text, or its
  // shortened form, rather than a new one.
  bool ShowsFullText(const String& Full);
  // What leaving the edit does before the display is built again: the
  // text scrolls back to its start, the caret goes before the first character.
  void ResetScroll();
};

using TKLXBrowseExecuteEvent = std::function<void(TObject* Sender, TKLXBrowseDlg* bDlg)>;

class TKLXBrowseEdit : public TKLXCustomBrowseEdit {
  ORV_CLASS(TKLXBrowseEdit, TKLXCustomBrowseEdit)

 public:
  explicit TKLXBrowseEdit(TComponent* AOwner);

  // The whole path also while a shortened one is shown.
  const String& GetText() override { return HasFocus() || !FMinimizeName ? FText.Whole() : FFullText; }
  String GetPath();
  void SetPath(const String& Value);
  const String& GetFullText() const { return FFullText; }
  TKLXBrowseDlgOptions GetOptions() const { return FOptions; }
  void SetOptions(TKLXBrowseDlgOptions Value) { FOptions = Value; }
  TKLXSystemFolders GetStartFolder() const { return FStartFolder; }
  void SetStartFolder(TKLXSystemFolders Value) { FStartFolder = Value; }
  bool GetMinimizeName() const { return FMinimizeName; }
  void SetMinimizeName(bool Value);
  bool GetStartWithLast() const { return FStartWithLast; }
  void SetStartWithLast(bool Value) { FStartWithLast = Value; }
  const TKLXBrowseExecuteEvent& GetOnExecute() const { return FOnExecute; }
  void SetOnExecute(TKLXBrowseExecuteEvent Value) { FOnExecute = std::move(Value); }

 protected:
  void DoBrowse() override;
  void UpdateDisplayText();
  void DoEnter() override;
  void DoExit() override;
  void TextAssigned() override;

 private:
  TKLXBrowseDlgOptions FOptions{doReturnFileSysDirs, doShowPath};
  TKLXSystemFolders FStartFolder = bfoDesktopExpanded;
  bool FMinimizeName = false;
  bool FStartWithLast = false;
  TKLXBrowseExecuteEvent FOnExecute;
  String FFullText;
};
