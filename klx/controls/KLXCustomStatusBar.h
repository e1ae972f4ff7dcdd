// The status bar: a bevel panel at the bottom of its parent that shows one
// simple text or a row of panels, each with its own bevel, font, 3-D text
// and alignment, drawn by the bar, by the owner, or holding a child panel
// control. It shows validation messages in the simple text or one panel.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "klx/controls/KLXErrorMessageDisplay.h"
#include "klx/controls/KLXPanel.h"
#include "klx/core/KLXGraph.h"
#include "platform/classes/Collections.h"

class TKLX3DCaption;
class TKLXBevel;
class TKLXCustomStatusBar;

enum TKLXStatusPanelStyle { spText, spOwnerDraw, spPanel };

using TKLXOwnerDrawPanel = std::function<void(TObject* Sender, int Nr, const TRect& aRect, TCanvas* Canvas)>;
using TKLXOnPanelClick = std::function<void(TObject* Sender, int Nr)>;

// The child control of a panel of style spPanel.
class TKLXStatusCustomPanel : public TKLXCustomPanel {
  ORV_CLASS(TKLXStatusCustomPanel, TKLXCustomPanel)

 public:
  explicit TKLXStatusCustomPanel(TComponent* AOwner);
  ~TKLXStatusCustomPanel() override;
  int GetBarPanelId() const { return FId; }
  void SetBarPanelId(int Value) { FId = Value; }
  void ReadState(TReader* Reader) override;

 protected:
  void DefineProperties(TFiler* Filer) override;

 private:
  int FId = 0;
};

class TKLXStatusPanel : public TCollectionItem {
  ORV_CLASS(TKLXStatusPanel, TCollectionItem)

 public:
  explicit TKLXStatusPanel(TCollection* Collection);
  ~TKLXStatusPanel() override;
  void Assign(const TPersistent* Source) override;
  String GetDisplayName() const override;

  TKLXAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TKLXAlignment Value);
  TKLXBevel* GetBevel() const { return FBevel.get(); }
  void SetBevel(TKLXBevel* Value);
  TKLXStatusPanelStyle GetStyle() const { return FStyle; }
  void SetStyle(TKLXStatusPanelStyle Value);
  const String& GetText() const { return FText; }
  void SetText(const String& Value);
  int GetBarPanelId() const { return FBarPanelId; }
  void SetBarPanelId(int Value) { FBarPanelId = Value; }
  int GetLeft() const { return FLeft; }
  void SetLeft(int Value) { SetExtent(1, Value); }
  int GetTag() const { return FTag; }
  void SetTag(int Value) { FTag = Value; }
  int GetSize() const { return FSize; }
  void SetSize(int Value) { SetExtent(0, Value); }
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value);
  TKLX3DCaption* GetFont3D() const { return FFont3D.get(); }
  void SetFont3D(TKLX3DCaption* Value);
  TKLXStatusCustomPanel* GetControl() const { return FControl; }
  TKLXCustomStatusBar* StatusBar() const;

 protected:
  void DefineProperties(TFiler* Filer) override;

 private:
  friend class TKLXCustomStatusBar;
  friend class TKLXStatusCustomPanel;
  void SetExtent(int Index, int Value);
  void TakeControl(TKLXStatusCustomPanel* Control);

  TKLXAlignment FAlignment = agTopLeft;
  std::unique_ptr<TKLXBevel> FBevel;
  TKLXStatusPanelStyle FStyle = spText;
  String FText;
  int FBarPanelId = 0;
  int FLeft = 3;
  int FTag = 0;
  int FSize = 50;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TKLX3DCaption> FFont3D;
  TKLXStatusCustomPanel* FControl = nullptr;
};

class TKLXStatusPanels : public TCollection {
  ORV_CLASS(TKLXStatusPanels, TCollection)

 public:
  explicit TKLXStatusPanels(TKLXCustomStatusBar* StatusBar);
  TKLXStatusPanel* Add() { return static_cast<TKLXStatusPanel*>(TCollection::Add()); }
  TKLXStatusPanel* Items(int Index) const { return static_cast<TKLXStatusPanel*>(TCollection::Items(Index)); }
  TPersistent* GetOwner() const override;
  TKLXCustomStatusBar* StatusBar() const { return FStatusBar; }

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  TKLXCustomStatusBar* FStatusBar;
};

class TKLXCustomStatusBar : public TKLXCustomBevelPanel, public IKLXErrorMessageDisplay {
  ORV_CLASS(TKLXCustomStatusBar, TKLXCustomBevelPanel)

 public:
  explicit TKLXCustomStatusBar(TComponent* AOwner);
  ~TKLXCustomStatusBar() override;

  // IKLXErrorMessageDisplay: the simple text, or the validation panel.
  void SetErrorMessage(const String& Value, int ErrorLevel) override;
  void GetLastErrorMessage(String& Value) override;
  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return TKLXCustomBevelPanel::_AddRef(); }
  int _Release() override { return TKLXCustomBevelPanel::_Release(); }

  int GetControlGap() const { return FGap; }
  // The rectangle of a panel as the last paint laid it out (bevel
  // included), computed from the content rectangle when nothing was painted yet.
  TRect PanelRect(int Index);
  // The panel at a client point, -1 in a gap, past the last panel or with the old style.
  int PanelAt(int X, int Y);
  void PaintPanel(int Index);

  TKLXAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TKLXAlignment Value);
  const String& GetSimpleText() const { return FSimpleText; }
  void SetSimpleText(const String& Value);
  bool GetAutoSizeLastPanel() const { return FAutoSizeLastPanel; }
  void SetAutoSizeLastPanel(bool Value);
  bool GetOldStyle() const { return FOldStyle; }
  void SetOldStyle(bool Value);
  bool GetSimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool Value);
  TKLX3DCaption* GetFont3D() const { return FFont3D.get(); }
  TKLXStatusPanels* GetPanels() const { return FPanels.get(); }
  int GetGap() const { return FGap; }
  void SetGap(int Value) { FGap = Value; }
  int GetValidationPanelNumber() const { return FValidationPanelNumber; }
  void SetValidationPanelNumber(int Value) { FValidationPanelNumber = Value; }
  const TRect& GetInnerRect() const { return InnerRect; }

  TKLXOwnerDrawPanel OnOwnerDrawPanel;
  TKLXOnPanelClick OnPanelClick;

 protected:
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  void AdjustClientRect(TRect& Rect) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  friend class TKLXStatusPanel;
  friend class TKLXStatusPanels;
  friend class TKLXStatusCustomPanel;
  // The content rectangle the panels are laid out in.
  TRect ContentRect();
  void LayoutPanels(const TRect& I);
  void DrawPanel(int Index, const TRect& R, bool Fill);
  void DrawGrip(TRect& I);
  bool GripShown();
  void PanelChanged(TKLXStatusPanel* Panel);
  void ControlGone(TKLXStatusCustomPanel* Control);

  TKLXAlignment FAlignment = agTopLeft;
  String FSimpleText;
  bool FAutoSizeLastPanel = true;
  bool FOldStyle = true;
  bool FSimplePanel = false;
  std::unique_ptr<TKLX3DCaption> FFont3D;
  std::unique_ptr<TKLXStatusPanels> FPanels;
  int FGap = 3;
  TRect InnerRect;
  bool FInnerValid = false;
  // The panel rectangles of the last layout, in panel order.
  std::vector<TRect> FPanelRects;
  int FValidationPanelNumber = 0;
};
