// The tab stops dialog of the Keyflow rich edit: the tab stops of the
// current paragraph as lengths in the editor's measurement unit, to set,
// clear and clear all.
#pragma once
#include "platform/vcl/Forms.h"

class TButton;
class TEdit;
class TGroupBox;
class TListBox;
class TkfCustomRichEdit;

class TkfRichTabDialog : public TForm {
  ORV_CLASS(TkfRichTabDialog, TForm)

 public:
  explicit TkfRichTabDialog(TComponent* AOwner);
  void ApplyIntlCaptions();
  // Puts the position typed into the list, in order; refuses silently a
  // text without a number, a position outside 0 to 22 inches and a repeat.
  void SetButtonClick(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button4Click(TObject* Sender);
  void OKButtonClick(TObject* Sender);

  TGroupBox* GroupBox1 = nullptr;
  TEdit* Edit1 = nullptr;
  TListBox* ListBox1 = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* OKButton = nullptr;
  TButton* Button3 = nullptr;
  TButton* Button4 = nullptr;
  TkfCustomRichEdit* richedit = nullptr;
};

// Shows the dialog for the paragraph at RichEdit's selection; true when the
// user confirmed and the tab stops were applied.
bool kfExecuteRichTabDialog(TkfCustomRichEdit* RichEdit);
