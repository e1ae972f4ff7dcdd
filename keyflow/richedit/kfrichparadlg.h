// The paragraph dialog of the Keyflow rich edit: alignment, indents, space
// before and after, and line spacing of the selected paragraphs, shown and
// typed in the editor's measurement unit.
#pragma once
#include "platform/vcl/Forms.h"

class TBevel;
class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TPanel;
class TkfCustomRichEdit;
class TkfDBComboBox;

class TkfRichParagraphDialog : public TForm {
  ORV_CLASS(TkfRichParagraphDialog, TForm)

 public:
  explicit TkfRichParagraphDialog(TComponent* AOwner);
  void ApplyIntlCaptions();
  // Keeps the dialog open, the focus on the first edit that holds no length.
  void OKClick(TObject* Sender);

  TPanel* Panel1 = nullptr;
  TLabel* Label4 = nullptr;
  TkfDBComboBox* AlignmentCombo = nullptr;
  TLabel* GroupBox1 = nullptr;
  TLabel* Label1 = nullptr;
  TEdit* LeftEdit = nullptr;
  TLabel* Label2 = nullptr;
  TEdit* RightEdit = nullptr;
  TLabel* Label3 = nullptr;
  TEdit* FirstLineEdit = nullptr;
  TLabel* SpacingGroup = nullptr;
  TLabel* BeforeParagraphLabel = nullptr;
  TEdit* BeforeParagraphEdit = nullptr;
  TLabel* AfterParagraphLabel = nullptr;
  TEdit* AfterParagraphEdit = nullptr;
  TLabel* WithinParagraphLabel = nullptr;
  TComboBox* LineSpacingComboBox = nullptr;
  TLabel* WithinParagraphAt = nullptr;
  TEdit* WithinParagraphEdit = nullptr;
  TBevel* Bevel1 = nullptr;
  TBevel* Bevel2 = nullptr;
  TButton* OKBtn = nullptr;
  TButton* CancelBtn = nullptr;
  TkfCustomRichEdit* RichEdit = nullptr;

 private:
  void LineSpacingClick();
  void LineSpacingChange();
};

// Shows the dialog for the paragraph at RichEdit's selection; true when the
// user confirmed and the format was applied.
bool kfExecuteRichParagraphDialog(TkfCustomRichEdit* RichEdit);

// Twips of a length text in RichEdit's unit ("1,5''", "2 cm"); false for a
// text without a number or beyond 22 inches either way.
bool kfRichUnitTextToTwips(TkfCustomRichEdit* RichEdit, const String& Text, int& Twips);
