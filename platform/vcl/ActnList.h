// Actions: commands with a caption, state and a handler that controls and
// menu items link to (TBasicAction, TCustomAction, TAction), the action list
// that holds them, and the links through which clients follow an action.
//
// A change of an action's property reaches each client through its link, one
// property at a time (`SetCaption`, `SetChecked` ...): the link passes it on
// while the property is linked (`IsCaptionLinked` ...). A control chooses its
// link class (`TControl::GetActionLinkClass`), and with it what it follows.
#pragma once
#include <functional>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/vcl/Controls.h"

class TBasicActionLink;
class TCustomActionList;
using TShortCut = WORD;
// Whether help is found by a keyword or by a context number.
enum THelpType { htKeyword, htContext };

class TBasicAction : public TComponent {
  ORV_CLASS(TBasicAction, TComponent)

 public:
  explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}
  ~TBasicAction() override;
  // Runs OnExecute (or the list's OnExecute); false when nothing handled it.
  virtual bool Execute();
  // Runs OnUpdate; false when there is none.
  virtual bool Update();
  TComponent* GetActionComponent() const { return FActionComponent; }
  void SetActionComponent(TComponent* Value) { FActionComponent = Value; }

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

 protected:
  friend class TBasicActionLink;
  // Tells every link that the action changed (after the property was passed on).
  void Change();
  // Calls F with each link that is still linked when its turn comes (a client
  // may free another's link while it follows the action).
  template <typename F>
  void ForEachLink(F Fn);
  std::vector<TBasicActionLink*> FClients;
  TComponent* FActionComponent = nullptr;
};

class TContainedAction : public TBasicAction {
  ORV_CLASS(TContainedAction, TBasicAction)

 public:
  explicit TContainedAction(TComponent* AOwner) : TBasicAction(AOwner) {}
  ~TContainedAction() override;
  TCustomActionList* GetActionList() const { return FActionList; }
  void SetActionList(TCustomActionList* Value);
  const String& GetCategory() const { return FCategory; }
  void SetCategory(const String& Value) { FCategory = Value; }
  bool Execute() override;
  bool Update() override;
  // Form data stores an action as a child of its list; one in no list is
  // stored by the form itself.
  bool HasParent() const override { return FActionList != nullptr; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;

 private:
  friend class TCustomActionList;
  TCustomActionList* FActionList = nullptr;
  String FCategory;
};

class TCustomAction : public TContainedAction {
  ORV_CLASS(TCustomAction, TContainedAction)

 public:
  explicit TCustomAction(TComponent* AOwner) : TContainedAction(AOwner) {}
  bool Execute() override;

  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value);
  bool GetChecked() const { return FChecked; }
  // Checking a grouped action unchecks the others of its group.
  void SetChecked(bool Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  const String& GetHint() const { return FHint; }
  void SetHint(const String& Value);
  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  int GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  bool GetAutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool Value) { FAutoCheck = Value; }
  TShortCut GetShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  int GetHelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value);
  const String& GetHelpKeyword() const { return FHelpKeyword; }
  void SetHelpKeyword(const String& Value);
  THelpType GetHelpType() const { return FHelpType; }
  void SetHelpType(THelpType Value);

 private:
  // Passes a property's new value to every action link, before the action keeps it.
  template <typename F>
  void PassToLinks(F Fn);

  String FCaption;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  String FHint;
  int FImageIndex = -1;
  int FGroupIndex = 0;
  bool FAutoCheck = false;
  TShortCut FShortCut = 0;
  int FHelpContext = 0;
  String FHelpKeyword;
  THelpType FHelpType = htContext;
};

class TAction : public TCustomAction {
  ORV_CLASS(TAction, TCustomAction)

 public:
  explicit TAction(TComponent* AOwner) : TCustomAction(AOwner) {}
};

using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;

class TCustomActionList : public TComponent {
  ORV_CLASS(TCustomActionList, TComponent)

 public:
  explicit TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {}
  ~TCustomActionList() override;
  int ActionCount() const { return static_cast<int>(FActions.size()); }
  TContainedAction* Actions(int Index) const { return FActions.at(static_cast<std::size_t>(Index)); }
  // Images for the clients that show the actions' ImageIndex (an image list).
  TComponent* GetImages() const { return FImages; }
  void SetImages(TComponent* Value);
  // The list's handlers; true when one handled the action.
  bool ExecuteAction(TBasicAction* Action);
  bool UpdateAction(TBasicAction* Action);

  TActionEvent OnExecute;
  TActionEvent OnUpdate;
  TNotifyEvent OnChange;

  // Form data: the list writes its actions of the form being written.
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;

 protected:
  friend class TContainedAction;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void AddAction(TContainedAction* Action);
  void RemoveAction(TContainedAction* Action);
  std::vector<TContainedAction*> FActions;
  TComponent* FImages = nullptr;
};

class TActionList : public TCustomActionList {
  ORV_CLASS(TActionList, TCustomActionList)

 public:
  explicit TActionList(TComponent* AOwner) : TCustomActionList(AOwner) {}
};

// A client's link to its action: follows the action's changes and runs it.
class TBasicActionLink : public TObject {
  ORV_CLASS(TBasicActionLink, TObject)

 public:
  explicit TBasicActionLink(TObject* AClient) {}
  ~TBasicActionLink() override;
  TBasicAction* GetAction() const { return FAction; }
  virtual void SetAction(TBasicAction* Value);
  // Runs the action for Target (the client); false when nothing handled it.
  virtual bool Execute(TComponent* Target = nullptr);
  virtual bool Update();
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  friend class TBasicAction;
  virtual void Change();
  TBasicAction* FAction = nullptr;
  TNotifyEvent FOnChange;
};

// The link of a client that shows an action's properties. The action calls
// the setters with the new value before it keeps it, so that a link may ask
// whether its client still shows the old one. Here they pass nothing on: a
// client's link class says what its client follows.
class TActionLink : public TBasicActionLink {
  ORV_CLASS(TActionLink, TBasicActionLink)

 public:
  using TBasicActionLink::TBasicActionLink;
  virtual bool IsCaptionLinked() const;
  virtual bool IsCheckedLinked() const;
  virtual bool IsEnabledLinked() const;
  virtual bool IsGroupIndexLinked() const;
  virtual bool IsHelpLinked() const;
  virtual bool IsHintLinked() const;
  virtual bool IsImageIndexLinked() const;
  virtual bool IsShortCutLinked() const;
  virtual bool IsVisibleLinked() const;
  virtual bool IsOnExecuteLinked() const;
  // Puts the action's hint into HintStr when it has one; false otherwise.
  bool DoShowHint(String& HintStr);

 protected:
  friend class TCustomAction;
  virtual void SetCaption(const String& Value) {}
  virtual void SetChecked(bool Value) {}
  virtual void SetEnabled(bool Value) {}
  virtual void SetGroupIndex(int Value) {}
  virtual void SetHelpContext(int Value) {}
  virtual void SetHelpKeyword(const String& Value) {}
  virtual void SetHelpType(THelpType Value) {}
  virtual void SetHint(const String& Value) {}
  virtual void SetImageIndex(int Value) {}
  virtual void SetShortCut(TShortCut Value) {}
  virtual void SetVisible(bool Value) {}
};

// A control's link: caption, enabled, hint and visible follow the action, and
// checked when the control shows a checked state of its own.
class TControlActionLink : public TActionLink {
  ORV_CLASS(TControlActionLink, TActionLink)

 public:
  explicit TControlActionLink(TControl* AClient) : TActionLink(AClient), FClient(AClient) {}
  bool IsCheckedLinked() const override;
  TControl* GetClient() const { return FClient; }

 protected:
  void SetCaption(const String& Value) override;
  void SetChecked(bool Value) override;
  void SetEnabled(bool Value) override;
  void SetHint(const String& Value) override;
  void SetVisible(bool Value) override;

  TControl* FClient;
};

class TWinControlActionLink : public TControlActionLink {
  ORV_CLASS(TWinControlActionLink, TControlActionLink)

 public:
  using TControlActionLink::TControlActionLink;
};
