// Small component classes with published properties of every kind, used by
// the tests of this folder: a widget with a font, a collection, a reference,
// an event and extra properties, and a form that owns widgets.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/Collections.h"
#include "platform/classes/Components.h"
#include "platform/classes/Interfaces.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Lists.h"

enum TTestAlign { taNone, taTop, taClient };
enum TTestStyle { tsBold, tsItalic, tsUnderline };
using TTestStyles = SetOf<TTestStyle>;
template <> PTypeInfo TypeInfoOf<TTestAlign>();
template <> PTypeInfo TypeInfoOf<TTestStyle>();
template <> PTypeInfo TypeInfoOf<TTestStyles>();
PTypeInfo TestColorType();  // "TColor", an Integer with identifiers

struct ITestShape : IInterface {
  ORV_INTERFACE("{0068598D-C5C6-488F-8E00-D813525C9163}")
  virtual int Corners() const = 0;
};
struct ITestUnused : IInterface {
  ORV_INTERFACE("{32BE634B-0000-4000-8000-000000000001}")
};

class TTestFont : public TPersistent {
  ORV_CLASS(TTestFont, TPersistent)

 public:
  String GetName() const { return FName; }
  void SetName(const String& v) { FName = v; }
  Integer GetSize() const { return FSize; }
  void SetSize(Integer v) { FSize = v; }
  TTestStyles GetStyle() const { return FStyle; }
  void SetStyle(TTestStyles v) { FStyle = v; }
  void Assign(const TPersistent* source) override;

 private:
  String FName = u"Tahoma";
  Integer FSize = 8;
  TTestStyles FStyle;
};

class TTestItem : public TCollectionItem {
  ORV_CLASS(TTestItem, TCollectionItem)

 public:
  using TCollectionItem::TCollectionItem;
  String GetCaption() const { return FCaption; }
  void SetCaption(const String& v) {
    FCaption = v;
    Changed(false);
  }
  Integer GetValue() const { return FValue; }
  void SetValue(Integer v) { FValue = v; }
  String GetDisplayName() const override { return FCaption.empty() ? TCollectionItem::GetDisplayName() : FCaption; }
  void Assign(const TPersistent* source) override;

  TNotifyEvent OnSelect;

 private:
  String FCaption;
  Integer FValue = 0;
};

// Records the Update calls it receives.
class TTestCollection : public TOwnedCollection {
  ORV_CLASS(TTestCollection, TOwnedCollection)

 public:
  explicit TTestCollection(TPersistent* owner) : TOwnedCollection(owner, TTestItem::StaticClass()) {}
  std::vector<TCollectionItem*> Updates;
  std::vector<std::pair<TCollectionItem*, TCollectionNotification>> Notifications;

 protected:
  void Update(TCollectionItem* item) override { Updates.push_back(item); }
  void Notify(TCollectionItem* item, TCollectionNotification action) override {
    Notifications.emplace_back(item, action);
  }
};

class TTestWidget : public TComponent, public ITestShape {
  ORV_CLASS(TTestWidget, TComponent)

 public:
  explicit TTestWidget(TComponent* owner);
  ~TTestWidget() override;

  Integer GetLeft() const { return FLeft; }
  void SetLeft(Integer v) { FLeft = v; }
  TTestAlign GetAlign() const { return FAlign; }
  void SetAlign(TTestAlign v) { FAlign = v; }
  String GetCaption() const { return FCaption; }
  void SetCaption(const String& v) { FCaption = v; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  double GetRatio() const { return FRatio; }
  void SetRatio(double v) { FRatio = v; }
  double GetWhen() const { return FWhen; }
  void SetWhen(double v) { FWhen = v; }
  Char GetAccel() const { return FAccel; }
  void SetAccel(Char v) { FAccel = v; }
  char GetMark() const { return FMark; }
  void SetMark(char v) { FMark = v; }
  Int64 GetBig() const { return FBig; }
  void SetBig(Int64 v) { FBig = v; }
  Integer GetColor() const { return FColor; }
  void SetColor(Integer v) { FColor = v; }
  std::string GetAnsi() const { return FAnsi; }
  void SetAnsi(const std::string& v) { FAnsi = v; }
  Integer GetCount() const { return static_cast<Integer>(FColors.size()); }
  TTestFont* GetFont() const { return FFont; }
  void SetFont(TTestFont* v) { FFont->Assign(v); }
  TStringList* GetLines() const { return FLines; }
  void SetLines(TStringList* v) { FLines->Assign(v); }
  TTestCollection* GetItems() const { return FItems; }
  void SetItems(TTestCollection* v) { FItems->Assign(v); }
  TTestWidget* GetBuddy() const { return FBuddy; }
  void SetBuddy(TTestWidget* v);
  TTestWidget* GetParentWidget() const { return FParentWidget; }
  void SetParentWidget(TTestWidget* v) { FParentWidget = v; }
  bool IsCaptionStored() const { return FCaption != u"-"; }

  TNotifyEvent OnClick;
  std::vector<Integer> Colors;  // stored as the extra property "ColorList"
  std::vector<BYTE> Data;       // stored as the extra binary property "Data"
  int LoadedCalls = 0;
  std::vector<String>* DestroyLog = nullptr;  // gets the name, with "+buddy" while a buddy is still held
  bool BuddyWasSetWhileLoading = false;
  std::vector<std::pair<TComponent*, TOperation>> Notifications;

  // ITestShape
  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return -1; }
  int _Release() override { return -1; }
  int Corners() const override { return 4; }

  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  void ReadState(TReader* Reader) override;
  void DefineProperties(TFiler* Filer) override;
  bool HasParent() const override { return FParentWidget != nullptr; }
  TComponent* GetParentComponent() const override { return FParentWidget; }
  void SetParentComponent(TComponent* v) override { FParentWidget = dynamic_cast<TTestWidget*>(v); }
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;

 private:
  Integer FLeft = 0;
  TTestAlign FAlign = taNone;
  String FCaption;
  bool FVisible = true;
  double FRatio = 0;
  double FWhen = 0;
  Char FAccel = 0;
  char FMark = 0;
  Int64 FBig = 0;
  Integer FColor = 0;
  std::string FAnsi;
  std::vector<Integer> FColors;
  TTestFont* FFont;
  TTestCollection* FItems;
  TStringList* FLines;
  TTestWidget* FBuddy = nullptr;
  TTestWidget* FParentWidget = nullptr;
};

// A root: owns widgets, reports those without a parent widget as children,
// publishes fields for its widgets and methods for their events.
class TTestForm : public TComponent {
  ORV_CLASS(TTestForm, TComponent)

 public:
  explicit TTestForm(TComponent* owner) : TComponent(owner) {}
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;

  void ButtonClick(TObject* sender) { Clicks.push_back(u"ButtonClick"); }
  void OtherClick(TObject* sender) { Clicks.push_back(u"OtherClick"); }

  TTestWidget* Button1 = nullptr;
  TTestWidget* Panel1 = nullptr;
  std::vector<String> Clicks;
};

// Logs the names of components as they are destroyed.
class TLoggedComponent : public TComponent {
  ORV_CLASS(TLoggedComponent, TComponent)

 public:
  TLoggedComponent(TComponent* owner, std::vector<String>* log, const String& name) : TComponent(owner), FLog(log) {
    SetName(name);
  }
  ~TLoggedComponent() override {
    if (FLog) FLog->push_back(GetName() + (ComponentState().Contains(csDestroying) ? u"" : u"!"));
  }

 private:
  std::vector<String>* FLog;
};

// "Form1" with widgets Button1 (every kind of property set, an event bound
// by name, a buddy), Panel1 and Inner (a child of Panel1).
std::unique_ptr<TTestForm> MakeSampleForm();

// Registers the test classes once the units are running.
void RegisterTestClasses();
