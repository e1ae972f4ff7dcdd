// The grid's column chooser: the form "Add Selected Columns" with its tree
// of the fields a grid does not show, the tree and its nodes; and the two
// value lookups of a radio group bound to a grid column.
#pragma once
#include "keyflow/edits/kftreeview.h"
#include "platform/vcl/Forms.h"

class TButton;
class TCheckListBox;
class TCustomGrid;
class TCustomRadioGroup;

// A node of the chooser's tree: a field, or a group heading over fields.
class TkfSelectColumnsTreeNode : public TkfTreeNode {
  ORV_CLASS(TkfSelectColumnsTreeNode, TkfTreeNode)

 public:
  explicit TkfSelectColumnsTreeNode(TkfTreeNodes* AOwner) : TkfTreeNode(AOwner) {}
  const String& GetFieldName() const { return FFieldName; }
  void SetFieldName(const String& Value) { FFieldName = Value; }
  bool GetIsCategory() const { return FIsCategory; }
  void SetIsCategory(bool Value) { FIsCategory = Value; }

 private:
  String FFieldName;
  bool FIsCategory = false;
};

class TkfSelectColumnsTreeView : public TkfTreeView {
  ORV_CLASS(TkfSelectColumnsTreeView, TkfTreeView)

 public:
  explicit TkfSelectColumnsTreeView(TComponent* AOwner) : TkfTreeView(AOwner) {}
  TCustomGrid* GetGrid() const { return FGrid; }
  void SetGrid(TCustomGrid* Value) { FGrid = Value; }
  // Adds a field the grid does not show, under the group heading NodeGroups
  // (made when missing) or at the top level; nullptr when it was refused.
  TkfSelectColumnsTreeNode* AddField(const String& NodeGroups, const String& FieldName);
  // A check-box node under Parent (the top level when nullptr).
  TkfSelectColumnsTreeNode* AddNode(TkfTreeNode* Parent, const String& Text, const String& FieldName,
                                    bool IsCategory);
  // The first top-level group heading of that text, ignoring case.
  TkfSelectColumnsTreeNode* FindGroup(const String& Text) const;

 protected:
  TkfTreeNode* CreateNode() override;

 private:
  TCustomGrid* FGrid = nullptr;
};

class TkfGridSelectColumnsForm : public TForm {
  ORV_CLASS(TkfGridSelectColumnsForm, TForm)

 public:
  // AOwner must be a grid (EInvalidCast otherwise).
  explicit TkfGridSelectColumnsForm(TComponent* AOwner);
  void FormShow(TObject* Sender);
  void FormResize(TObject* Sender);

  TCheckListBox* CheckListBox1 = nullptr;
  TkfSelectColumnsTreeView* TreeView1 = nullptr;
  TButton* OKBtn = nullptr;
  TButton* CancelBtn = nullptr;
  bool OKBtnpressed = false;

 private:
  TCustomGrid* FGrid;
};

// The value item Index of a radio group stands for: its entry of the
// group's "Values" list when there is a non-empty one, else its caption.
String kfRadioValueAt(TCustomRadioGroup* RadioGroup, int Index);
// The caption of the first button whose value is Value (case-sensitive); empty when none.
String kfRadioCaptionOfValue(TCustomRadioGroup* RadioGroup, const String& Value);
// The message an expand button drops its child grid down with; 0 before the grid unit starts.
UINT kfExpandButtonDropDownMessage();
