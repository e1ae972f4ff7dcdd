// The masked edit: an edit whose text follows a pattern of fixed literals and
// positions that take only letters, digits or any character. Typing
// overwrites, the caret steps over literals, and deleting puts the blank
// character back.
//
// EditMask has up to three fields separated by ";": the mask, whether Text
// keeps the literals ("0" drops them, anything else keeps them; default
// keep), and the blank character shown in empty positions (default "_").
// Mask characters, required / optional:
//   L / l  a letter          A / a  a letter or digit
//   C / c  any character     0 / 9  a digit          #  a digit, "+" or "-" (optional)
// Directives, taking no position: "!" blanks of a short Text go at the start
// instead of the end; ">" upper-cases and "<" lower-cases what follows ("<>"
// switches that off); "\" makes the next character a literal. ":" and "/"
// stand for the time and date separators of FormatSettings; every other
// character is a literal.
#pragma once
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/StdCtrls.h"

// Raised by ValidateEdit when the text does not fill the mask.
ORV_DECLARE_EXCEPTION(EDBEditError, Exception);

class TCustomMaskEdit : public TCustomEdit {
  ORV_CLASS(TCustomMaskEdit, TCustomEdit)

 public:
  explicit TCustomMaskEdit(TComponent* AOwner);

  const String& GetEditMask() const { return FEditMask; }
  void SetEditMask(const String& Value);
  bool IsMasked() const { return !FPositions.empty(); }
  Char GetMaskBlank() const { return FBlank; }
  bool GetMaskSavesLiterals() const { return FSaveLiterals; }
  // The mask holds "!": blanks of a short text go at the start.
  bool GetMaskLeadingBlanks() const { return FLeadingBlanks; }

  // The text as shown, literals and blank characters included.
  String GetEditText() { return TCustomEdit::GetText(); }
  void SetEditText(const String& Value);
  // The text as stored: without literals unless the mask keeps them, blank
  // characters as spaces, and without the spaces at the end (at the start
  // with "!") when the literals are dropped.
  String GetText();
  void SetText(const String& Value);

  // Raises EDBEditError with the platform's text when a required position
  // is empty or a position holds what it may not; the caret goes there.
  virtual void ValidateEdit();

 protected:
  void EditKeyDown(WORD& Key, TShiftState Shift) override;
  void EditKeyPress(Char& Key) override;
  void Dispatch(TMessage& M) override;
  void DoEnter() override;
  void PasteText(const String& Text) override;

  struct TMaskPosition {
    Char mask = 0;     // the mask character; 0 for a literal
    Char literal = 0;  // the literal shown
    int charCase = 0;  // 1 upper, -1 lower
  };
  // Whether C may stand at position P.
  bool FitsPosition(int P, Char C) const;
  bool IsEditablePosition(int P) const {
    return P >= 0 && P < static_cast<int>(FPositions.size()) && FPositions[static_cast<std::size_t>(P)].mask != 0;
  }
  // The first editable position from P on (forwards) or before P (backwards); -1 for none.
  int NextEditable(int P) const;
  int PrevEditable(int P) const;
  // The text of Value fitted to the mask position by position.
  String FitEditText(const String& Value) const;

 private:
  void ParseMask();
  Char ApplyCase(int P, Char C) const;
  // Empties the editable positions of [From, To) and puts the caret at From.
  void BlankRange(int From, int To);
  void PasteMasked(const String& Value);

  String FEditMask;
  std::vector<TMaskPosition> FPositions;
  Char FBlank = u'_';
  bool FSaveLiterals = true;
  bool FLeadingBlanks = false;
  String FEnterText;  // the edit text when the edit took the focus; Escape returns to it
};

class TMaskEdit : public TCustomMaskEdit {
  ORV_CLASS(TMaskEdit, TCustomMaskEdit)

 public:
  explicit TMaskEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {}
};
