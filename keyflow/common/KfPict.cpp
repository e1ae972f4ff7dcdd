// The picture-mask matcher.
#include "keyflow/common/KfPict.h"

#include "platform/rtl/SysUtilsStrings.h"

namespace {

constexpr WORD kOptionAutoFill = 1;
constexpr WORD kOptionsBase = 4;
constexpr int kLevels = 255;
// Positions are 16-bit in the picture language: longer pictures and texts
// are refused as malformed rather than matched with wrapped positions.
constexpr size_t kMaxLength = 65535;
// The semicolon is not among the stops, because an escaped character is a literal that may be
// filled in.
const String kFillStops = u"#?&~!@*{}[],";

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(Char c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c > 128; }
Char AsciiFold(Char c) { return (c >= u'a' && c <= u'z') ? static_cast<Char>(c - 32) : c; }
Char Upper(Char c) { return AnsiUpperCase(String(1, c))[0]; }
Char Lower(Char c) { return AnsiLowerCase(String(1, c))[0]; }
// prEmpty counts as an end too, so repetitions have to translate it before they return.
bool Ends(TkfPicResult r) { return r != prComplete && r != prAmbiguous; }
bool IsIncomplete(TkfPicResult r) { return r == prIncomplete || r == prIncompNoFill; }

}  // namespace

TkfPictureValidator::TkfPictureValidator(const String& pic, bool autoFill) : Pic(pic) {
  Status = 0;
  Options = kOptionsBase;
  if (autoFill) Options += kOptionAutoFill;
  // Matching an empty text only runs the syntax check: prEmpty means the picture passed, anything
  // else sets Status.
  String empty;
  if (Picture(empty, false) != prEmpty) Status = 1;
}

bool TkfPictureValidator::CheckPictureSyntax() const {
  const int n = PicLength();
  if (n == 0 || Pic.size() > kMaxLength) return false;
  if (Pic[n - 1] == u';') return false;
  // A final star has nothing to repeat unless a semicolon makes it a literal.
  if (Pic[n - 1] == u'*' && (n < 2 || Pic[n - 2] != u';')) return false;
  int brackets = 0, braces = 0, depth = 0;
  for (int i = 0; i < n; ++i) {
    switch (Pic[i]) {
      // Skips the escaped character, so ";[" does not count as an open bracket.
      case u';': ++i; break;
      case u'[': ++brackets, ++depth; break;
      case u']': --brackets, --depth; break;
      case u'{': ++braces, ++depth; break;
      case u'}': --braces, --depth; break;
      default: break;
    }
    if (depth >= kLevels) return false;  // deeper than the level stack can follow
  }
  return brackets == 0 && braces == 0;
}

// Returns the position after one whole element, stopping at term. For "{a,b}c" from 1 it answers
// 6, the "c"; for "*3#x" it answers 4, as star, count and repeated element are one unit.
int TkfPictureValidator::SkipElement(int p, int term) const {
  int brackets = 0, braces = 0;
  for (;;) {
    if (p >= term) return p;
    const Char c = PicAt(p);
    if (c == u'[') ++brackets, ++p;
    else if (c == u'{') ++braces, ++p;
    else if (c == u']') --brackets, ++p;
    else if (c == u'}') --braces, ++p;
    else if (c == u';') p += 2;
    else if (c == u'*') {
      // The repeated element belongs to this one: skip it before the depth test.
      ++p;
      while (p <= PicLength() && IsDigit(PicAt(p))) ++p;
      continue;
    } else ++p;
    if (brackets <= 0 && braces <= 0) return p;
  }
}

bool TkfPictureValidator::NextAlternative() {
  const int term = Top().TermCh;
  while (I < term && PicAt(I) != u',') I = SkipElement(I, term);
  if (I <= PicLength() && PicAt(I) == u',') ++I;
  return I < term;
}

int TkfPictureValidator::SkipRestOfGroup(int p) const {
  const int term = Top().TermCh;
  // Scanning starts inside a group that is already open, hence the count of one brace.
  int braces = 1, brackets = 0;
  for (;;) {
    if (p >= term) return p;
    const Char c = PicAt(p);
    if (c == u'[') ++brackets, ++p;
    else if (c == u'{') ++braces, ++p;
    else if (c == u']') --brackets, ++p;
    else if (c == u'}') --braces, ++p;
    else if (c == u';') p += 2;
    else if (c == u'*') {
      ++p;
      while (p <= PicLength() && IsDigit(PicAt(p))) ++p;
      p = SkipElement(p, term);
    } else ++p;
    if (braces == 0 && brackets == 0) return p;
  }
}

void TkfPictureValidator::Consume(Char c) {
  Input[J - 1] = c;
  ++J;
  ++I;
}

TkfPicResult TkfPictureValidator::ScanSequence() {
  TkfPicResult r = prEmpty;
  const int term = Top().TermCh;
  while (I < term && PicAt(I) != u',') {
    // The input has run out before the picture; whether the rest may stay unmatched depends on the
    // result so far.
    if (J > InputLength()) return CompleteAtInputEnd(r, I, term);
    const Char ch = Input[J - 1];
    switch (PicAt(I)) {
      case u'#':
        if (!IsDigit(ch)) return prError;
        Consume(ch);
        break;
      case u'?':
        if (!IsLetter(ch)) return prError;
        Consume(ch);
        break;
      case u'&':
        if (!IsLetter(ch)) return prError;
        Consume(Upper(ch));
        break;
      case u'~':
        if (!IsLetter(ch)) return prError;
        Consume(Lower(ch));
        break;
      case u'!': Consume(Upper(ch)); break;
      case u'@': Consume(ch); break;
      case u'*':
        r = MatchRepetition();
        if (Ends(r)) return r;
        break;
      case u'{':
        r = MatchGroup();
        if (Ends(r)) return r;
        break;
      case u'[':
        r = MatchGroup();
        if (IsIncomplete(r) || r == prSyntax) return r;
        if (r == prError) r = prAmbiguous;  // passed over; J is back where the group began
        break;
      default: {
        if (PicAt(I) == u';') ++I;
        const Char lit = PicAt(I);
        // For "#-#" the text "1 " becomes "1-": the final space is replaced by the literal. Once a
        // final space has matched a real space literal, SkipAutoFill stops later alternatives of
        // this level from using that substitution.
        const bool lastTyped = J == InputLength();
        if (AsciiFold(lit) != AsciiFold(ch)) {
          // A space typed last stands for the literal.
          if (!(ch == u' ' && !Top().SkipAutoFill && lastTyped)) return prError;
        } else if (ch == u' ' && lastTyped) {
          Top().SkipAutoFill = true;
        }
        Consume(lit);
        break;
      }
    }
    // Carries the last element's outcome forward: after an optional or open-ended element the
    // sequence is incomplete without fill, so no literals are appended at that point.
    r = r == prAmbiguous ? prIncompNoFill : prIncomplete;
  }
  return r == prIncompNoFill ? prAmbiguous : prComplete;
}

TkfPicResult TkfPictureValidator::ProcessAlternatives(int termCh) {
  if (ProcessLevel + 1 >= kLevels) return prSyntax;
  ++ProcessLevel;
  ProcessArray[ProcessLevel] = TkfProcessData{termCh, false};
  int oldI = I, oldJ = J;
  bool seenIncomplete = false;
  int incI = 0, incJ = 0;
  TkfPicResult r;
  do {
    r = ScanSequence();
    if ((r == prComplete || r == prAmbiguous) && seenIncomplete && J < incJ) {
      r = prIncomplete;  // a complete match must reach farther than an earlier incomplete one
      J = incJ;
    }
    if (r == prError || r == prIncomplete) {
      // The first incomplete alternative is kept as the fallback, with the positions where it
      // stopped; autofill later continues from that I.
      if (r == prIncomplete && !seenIncomplete) {
        seenIncomplete = true;
        incI = I;
        incJ = J;
      }
      I = oldI;
      // Each alternative starts from the same input position, so a failed one leaves J where the
      // group began.
      J = oldJ;
      if (!NextAlternative()) {
        if (seenIncomplete) {
          r = prIncomplete;
          I = incI;
          J = incJ;
        }
        --ProcessLevel;
        return r;
      }
      oldI = I;
    }
  } while (r == prError || r == prIncomplete);
  --ProcessLevel;
  // With "##,#" and "1" the first alternative is incomplete and the second completes, so the
  // result is ambiguous: more typing could still follow the first.
  return r == prComplete && seenIncomplete ? prAmbiguous : r;
}

TkfPicResult TkfPictureValidator::MatchGroup() {
  const int e = ElementEnd(I);
  ++I;
  const TkfPicResult r = ProcessAlternatives(e - 1);
  if (!IsIncomplete(r)) I = e;
  return r;
}

TkfPicResult TkfPictureValidator::MatchRepetition() {
  ++I;
  WORD count = 0;
  while (I <= PicLength() && IsDigit(PicAt(I))) {
    count = static_cast<WORD>(count * 10 + (PicAt(I) - u'0'));
    ++I;
  }
  if (I > Top().TermCh) return prSyntax;
  const int k = I;
  const int e = ElementEnd(k);
  TkfPicResult r = prComplete;
  if (count > 0) {
    for (int n = 0; n < count; ++n) {
      I = k;
      r = ProcessAlternatives(e);
      if (Ends(r)) {
        // The input ended exactly between two rounds. "*3#" with "12" gets prEmpty in its third
        // round, which means incomplete; a bracketed element may be absent, so there it counts as
        // complete.
        if (r == prEmpty) r = PicAt(k) == u'[' ? prComplete : prIncomplete;
        return r;
      }
    }
    I = e;
    return r;
  }
  int oldJ;
  do {
    I = k;
    oldJ = J;
    r = ProcessAlternatives(e);
  } while (J != oldJ && !Ends(r));
  // Without a count zero rounds are enough, so a failing round just ends the run: "*#" on "12a"
  // stops with J on the "a".
  if (r == prEmpty || r == prError) r = prAmbiguous;
  I = e;
  return r;
}

// Decides whether the picture from p to term can match nothing, without moving I. For "#[#]" with
// "1" the optional group is skipped, p reaches term 5, and the result becomes prAmbiguous, which
// Picture reports as complete.
TkfPicResult TkfPictureValidator::CompleteAtInputEnd(TkfPicResult r, int p, int term) {
  if (!IsIncomplete(r)) return r;
  do {
    const Char c = PicAt(p);
    if (c == u'*') {
      if (!IsDigit(PicAt(p + 1))) {
        p = SkipElement(p + 1, term);
      } else {
        if (p + 2 >= term || PicAt(p + 2) != u'[') break;
        p = SkipElement(p + 2, term);
      }
    } else if (c == u',') {
      p = SkipRestOfGroup(p);
    } else if (c == u'[') {
      p = SkipElement(p, term);
    } else if (c == u'{') {
      const int q = ElementEnd(p);
      // A braced group may be passed over only if one of its alternatives can itself be empty.
      if (!IsEmptyableGroup(p, q - 1)) break;
      p = q;
    } else {
      return r;
    }
  } while (p < term);
  return p >= term ? prAmbiguous : r;
}

bool TkfPictureValidator::IsEmptyableGroup(int s, int g) {
  int a = s + 1;
  for (;;) {
    int c = a;
    while (c < g && PicAt(c) != u',') c = SkipElement(c, g);
    if (c > g) return false;
    // prIncomplete is passed in because other results return at once without looking at the
    // picture.
    if (CompleteAtInputEnd(prIncomplete, a, c) == prAmbiguous) return true;
    a = c + 1;
    if (a > g) return false;
  }
}

TkfPicResult TkfPictureValidator::Picture(String& input, bool autoFill) {
  const String saved = input;
  Input = input;
  if (!CheckPictureSyntax() || Input.size() > kMaxLength) return prSyntax;
  ProcessLevel = -1;
  ProcessArray.assign(kLevels, TkfProcessData{});
  if (Input.empty()) return prEmpty;
  I = 1;
  J = 1;
  const int end = PicLength() + 1;
  TkfPicResult r = ProcessAlternatives(end);
  // The picture was satisfied before the text ended, so the surplus makes the whole text wrong.
  if (r != prError && r != prSyntax && J <= InputLength()) r = prError;  // text left over
  if (r == prIncomplete && autoFill) {
    bool appended = false;
    // Appends literals from the point where matching stopped up to the next special character:
    // "#-#" with "1" gives "1-". The longer text is then matched from the start, and the fill is
    // undone if that fails.
    while (I <= PicLength() && kFillStops.find(PicAt(I)) == String::npos && PicAt(I) != 0) {
      if (PicAt(I) == u';') ++I;
      Input += PicAt(I);
      ++I;
      appended = true;
    }
    I = 1;
    J = 1;
    if (appended) {
      r = ProcessAlternatives(end);
      if (r == prError) {
        Input = saved;
        r = prIncomplete;
      }
    }
  }
  // Returning here leaves the caller's text unchanged.
  if (r == prSyntax) return r;
  if (r == prAmbiguous) r = prComplete;
  else if (r == prIncompNoFill) r = prIncomplete;
  input = Input;
  return r;
}

bool TkfPictureValidator::IsValidInput(String& s, bool suppressFill) {
  if (Pic.empty()) return true;
  // Unfinished text passes, which suits checks during typing, and s may come back with corrected
  // case or filled literals.
  return Picture(s, (Options & kOptionAutoFill) != 0 && !suppressFill) != prError;
}

bool TkfPictureValidator::IsValid(const String& s) {
  if (Pic.empty()) return true;
  // Works on a copy without fill, so s stays as it is and must already be a finished match or
  // empty.
  String copy = s;
  const TkfPicResult r = Picture(copy, false);
  return r == prComplete || r == prEmpty;
}
