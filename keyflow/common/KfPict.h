// TkfPictureValidator: the picture-mask language of the Keyflow edits and
// its matcher. A picture is a sequence of elements:
//   #  a digit            ?  a letter           &  a letter, upper-cased
//   ~  a letter, lower-cased                    !  any character, upper-cased
//   @  any character      *[n]x  x repeated (any number of times, or n times)
//   {..}  a group         [..]  an optional group
//   ,  separates alternatives                   ;x  x as a literal
// Everything else is a literal, matched ignoring ASCII case and stored as
// the picture writes it. Matching completes the text (case, literals) and
// tells whether it is complete, a beginning, empty or wrong.
#pragma once
#include <vector>

#include "platform/rtl/Objects.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

enum TkfPicResult {
  prComplete,
  prIncomplete,
  prEmpty,
  prError,
  prSyntax,
  prAmbiguous,     // matcher only: complete, optional parts could take more
  prIncompNoFill,  // matcher only: incomplete where no literal may be filled in
};

struct TkfProcessData {
  int TermCh = 0;  // the picture position at which the level ends (not part of it)
  bool SkipAutoFill = false;
};

class TkfPictureValidator : public TObject {
 public:
  TkfPictureValidator(const String& pic, bool autoFill);
  ~TkfPictureValidator() override = default;

  bool isSyntaxError() const { return Status == 1; }
  // Matches AInput against the picture and writes the completed text back
  // (not on prSyntax and prEmpty). With AutoFill, literals that follow an
  // incomplete text are appended.
  virtual TkfPicResult Picture(String& input, bool autoFill);
  virtual bool IsValidInput(String& s, bool suppressFill);
  virtual bool IsValid(const String& s);

  WORD Status = 0;
  WORD Options = 0;

 private:
  bool CheckPictureSyntax() const;
  int SkipElement(int p, int term) const;
  int ElementEnd(int p) const { return SkipElement(p, Top().TermCh); }
  bool NextAlternative();
  int SkipRestOfGroup(int p) const;
  TkfPicResult ScanSequence();
  TkfPicResult ProcessAlternatives(int termCh);
  TkfPicResult MatchGroup();
  TkfPicResult MatchRepetition();
  TkfPicResult CompleteAtInputEnd(TkfPicResult r, int p, int term);
  bool IsEmptyableGroup(int s, int g);

  Char PicAt(int p) const { return p >= 1 && p <= PicLength() ? Pic[p - 1] : Char(0); }
  int PicLength() const { return static_cast<int>(Pic.size()); }
  int InputLength() const { return static_cast<int>(Input.size()); }
  TkfProcessData& Top() { return ProcessArray[ProcessLevel]; }
  const TkfProcessData& Top() const { return ProcessArray[ProcessLevel]; }
  void Consume(Char c);

  String Pic;
  String Input;
  int I = 1;
  int J = 1;
  std::vector<TkfProcessData> ProcessArray;
  int ProcessLevel = -1;
};
