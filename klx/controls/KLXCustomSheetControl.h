// A container that shows one of its pages at a time. TKLXCustomSheet is a
// page; TKLXCustomSheetControl keeps the ordered page list, the active page,
// which pages take part in navigation (Included), and the switching sequence
// with its events. Every change of the visible page ends in SetActiveSheet.
#pragma once
#include <functional>
#include <vector>

#include "klx/controls/KLXPanel.h"

class TKLXCustomSheetControl;

using TKLXStandardEvent = std::function<void(TObject* Sender, bool& Cancel)>;

class TKLXCustomSheet : public TKLXCustomBevelPanel {
  ORV_CLASS(TKLXCustomSheet, TKLXCustomBevelPanel)

 public:
  explicit TKLXCustomSheet(TComponent* AOwner);
  ~TKLXCustomSheet() override;

  TKLXCustomSheetControl* GetSheetControl() const { return FSheetControl; }
  void SetSheetControl(TKLXCustomSheetControl* Value);
  bool GetIncluded() const { return FInclude; }
  void SetIncluded(bool Value);
  // The index in the container's list; -1 without container.
  int GetPageIndex() const;
  void SetPageIndex(int Value);
  const String& GetDescription() const { return FDescription; }
  void SetDescription(const String& Value) { FDescription = Value; }

  void ReadState(TReader* Reader) override;
  void Loaded() override;
  void DoThemeChanged() override;

  // Fired when the page becomes the active one, and when it stops being it
  // (just before it is hidden).
  TNotifyEvent OnBeforeShowPage;
  TNotifyEvent OnAfterShowPage;
  // Asked by the container's NextPage.
  TKLXStandardEvent OnNextPage;

 private:
  friend class TKLXCustomSheetControl;
  TKLXCustomSheetControl* FSheetControl = nullptr;
  bool FInclude = true;
  String FDescription;
};

class TKLXCustomSheetControl : public TKLXCustomPanel {
  ORV_CLASS(TKLXCustomSheetControl, TKLXCustomPanel)

 public:
  explicit TKLXCustomSheetControl(TComponent* AOwner);
  ~TKLXCustomSheetControl() override;

  // Asked before every switch to a page; Cancel stops the switch.
  virtual void CanChange(TKLXCustomSheet* NewSheet, bool& Cancel) {}
  // True at design time, else the Included flag of the page at Index.
  virtual bool SheetIncluded(int Index);
  virtual int IncludedCount();
  virtual TClass GetSheetClass() { return TKLXCustomSheet::StaticClass(); }
  virtual void FirstPage();
  virtual void MovePage(int OldIndex, int NewIndex);

  TKLXCustomSheet* GetActiveSheet() const { return FActivePage; }
  void SetActiveSheet(TKLXCustomSheet* Value);
  // -1 activates no page.
  void ActivateSheetIndex(int Index);
  // Raises the list-index error outside 0..Count-1.
  TKLXCustomSheet* GetSheet(int Index) const;
  int Count() const { return static_cast<int>(FPages.size()); }
  const std::vector<TKLXCustomSheet*>& Sheets() const { return FPages; }
  int IndexOfSheet(const TKLXCustomSheet* Sheet) const;

  void InsertPage(TKLXCustomSheet* aValue, bool Active);
  void RemovePage(TKLXCustomSheet* aValue);
  void FreePage(TKLXCustomSheet* aValue);
  void FreePages();
  void LastPage();
  void NextPage();
  void PrevPage();
  void ActivePageByCaption(const String& aValue);
  void ActivePageByName(const String& aValue);
  void InitPages() { FirstPage(); }
  TKLXCustomSheet* FindNextSheet(TKLXCustomSheet* Item, bool Forward, bool IncludedOnly) const;
  TKLXCustomSheet* NeighbourSheet(TKLXCustomSheet* Item) const;
  void ReleaseSheetHandles();
  virtual void RefreshSheets() { ObjectChange(nullptr); }

  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void Loaded() override;

  bool GetAutoFocus() const { return FAutoFocus; }
  void SetAutoFocus(bool Value) { FAutoFocus = Value; }
  bool GetSaveResources() const { return FSaveResources; }
  void SetSaveResources(bool Value) { FSaveResources = Value; }
  bool GetStartFirstPage() const { return FStartFirstPage; }
  void SetStartFirstPage(bool Value) { FStartFirstPage = Value; }

  // Fired after a switch.
  TNotifyEvent OnChange;

 protected:
  void Paint() override;
  void CreateParams(TCreateParams& Params) override;
  void Dispatch(TMessage& Message) override;
  // The theme's tab pane over the client area grown by 4 on every side.
  void PaintThemedPane(HDC DC);

  bool FAutoFocus = true;

 private:
  TKLXCustomSheet* FActivePage = nullptr;
  std::vector<TKLXCustomSheet*> FPages;
  bool FSaveResources = false;
  bool FStartFirstPage = true;
};
