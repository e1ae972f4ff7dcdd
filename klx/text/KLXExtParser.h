// The base of the grammar-driven parsers: the whole document is read into a
// token band first, so that the recogniser can move back and forth over it.
// Before recognition the band is prepared: runs of text become one token,
// REPEAT blocks are written out n times with their variables resolved, and
// closing BASEFONT tags become a tag of their own.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "klx/text/KLXTextParser.h"
#include "klx/text/KLXTokenBand.h"
#include "platform/rtl/SysUtilsStrings.h"

class TKLXTagToken;

// The stage at which the recogniser calls an action; esDataSuccess is never raised.
enum TKLXEntryStage : std::uint8_t {
  esOpenTag,
  esCloseTag,
  esData,
  esDataCancel,
  esDataSuccess,
  esElementSuccess,
  esElementFail,
  esRollBack
};

// Tells whether the current token belongs to a token class.
using TKLXParseFunc = std::function<bool()>;
// Receives the node content goes into and may replace it (with the paragraph
// it has just made, for example); the recogniser keeps the replaced value.
using TKLXParseAction = std::function<void(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage)>;

// Repeat expansion writes out at most this many tokens per document unless a
// parser's RepeatTokenLimit says otherwise; the copies of a block that would
// pass it are left out. The fuzz build sets a smaller bound
// (klx/text/CMakeLists.txt).
#ifdef ORV_KLX_REPEAT_TOKEN_LIMIT
inline constexpr Integer kKLXRepeatTokenLimit = ORV_KLX_REPEAT_TOKEN_LIMIT;
#else
inline constexpr Integer kKLXRepeatTokenLimit = 50000;
#endif

// Attempts one grammar check may make: a fixed part (a parser's AttemptBase)
// and a share per token of the band.
inline constexpr long long kKLXAttemptBase = 20000;
inline constexpr long long kKLXAttemptsPerToken = 64;

class TKLXExtParser : public TKLXParser {
  ORV_CLASS(TKLXExtParser, TKLXParser)

 public:
  ~TKLXExtParser() override;

  // Frees every token of the band; the cursor stands before the first.
  void ClearTokens();
  // Fills the band from the stream and prepares it; the cursor stands before
  // the first token, and the last token is always the end token.
  void ReadTokens(TStream* aStream);

  // The queries the recogniser asks at every step are always inline (see
  // TKLXTokenBand::TokenAt).
  [[gnu::always_inline]] TKLXToken* Token() const;
  // Only when TokenIsTag holds.
  [[gnu::always_inline]] TKLXTagToken* TokenAsTag() const;
  [[gnu::always_inline]] bool TokenIsText() const {
    const TKLXToken* t = Token();
    return t && t->TokenType == ttTEXT;
  }
  [[gnu::always_inline]] bool TokenIsTag() const {
    const TKLXToken* t = Token();
    return t && t->TokenType == ttTAG;
  }
  String TokenText() const;
  // The current token is a tag named aName (case-insensitive).
  [[gnu::always_inline]] bool Tag(const String& aName) const;
  // A current token that is not the end token.
  [[gnu::always_inline]] bool ValidToken() const {
    const TKLXToken* t = Token();
    return t && t->TokenType != ttEOF;
  }
  void NextToken();
  void PrevToken();
  // A new tag without attributes at the cursor; on a token it becomes the
  // current token, in front of the one that was current.
  void AddTag(const String& aName);
  // Takes the current token out of the band and frees it.
  void RemoveTag();

  Integer GetPosition() const { return FBand->GetPos(); }
  // Moves the cursor without any check.
  void SetPosition(Integer aPos);
  TKLXTokenBand* GetBand() const { return FBand; }

  // Whether a tag that is left out of the text around it (the tags of
  // content nested deeper than the recogniser reads, KLXGrammar.h) parts
  // the words on either side; true unless a parser knows better (the HTML
  // parser: not for the tags of text styles, as "x<b>y</b>" is one word).
  virtual bool TagSeparatesWords(const TKLXTagToken& aTag) const { return true; }

  // The most tokens repeat expansion writes out in one document; the copies
  // of a block that would pass it are left out.
  Integer RepeatTokenLimit = kKLXRepeatTokenLimit;
  // The fixed part of the attempts a grammar check may make; a check of a
  // band that cannot match gives up after it and the band's share.
  long long AttemptBase = kKLXAttemptBase;

  const TKLXGraphicErrorEvent& GetGraphicErrorEvent() const { return FGraphicErrorEvent; }
  const TKLXGetVariableEvent& GetGetVariable() const { return FGetVariable; }
  const TKLXEmbdControlEvent& GetEmbdControlCreated() const { return FEmbdControlCreated; }
  const TKLXRepeatEvent& GetRepeatEvent() const { return FRepeatEvent; }

 protected:
  // Takes ownership of the lexer.
  explicit TKLXExtParser(TKLXLex* aLex);

  // Tags next to which a text of blanks alone is no content (the line ends
  // of a document laid out in lines); such texts are left out of the band.
  // Upper case, with "/" for end tags; none by default.
  std::vector<String> FBlankFreeTags;

  // The events of the parse in progress; the descendant's Parse stores them
  // before the band is read.
  TKLXGraphicErrorEvent FGraphicErrorEvent;
  TKLXGetVariableEvent FGetVariable;
  TKLXEmbdControlEvent FEmbdControlCreated;
  TKLXRepeatEvent FRepeatEvent;

 private:
  bool IsRepeatStart(const TKLXToken* aToken, Integer& n);
  static bool IsRepeatEnd(const TKLXToken* aToken);
  // Takes the tokens and answers them with every repeat block written out.
  std::vector<TKLXToken*> ExpandRepeats(std::vector<TKLXToken*>& aTokens);
  // Resolves the variables of the tokens from aFirst on, leaving out the
  // tokens of nested blocks.
  void ResolveBodyVariables(std::vector<TKLXToken*>& aTokens, size_t aFirst);
  void ResolveTokenVariables(TKLXToken* aToken);
  void MarkBaseFontClose();
  // Leaves out the texts of blanks alone next to a tag of FBlankFreeTags.
  void DropFreeBlanks(std::vector<TKLXToken*>& aTokens) const;

  TKLXTokenBand* FBand;
};

inline TKLXToken* TKLXExtParser::Token() const { return FBand->TokenAt(FBand->GetPos()); }

inline TKLXTagToken* TKLXExtParser::TokenAsTag() const { return static_cast<TKLXTagToken*>(Token()); }

// Asked for every element the grammar tries at a token: names of another
// length are told apart without comparing them.
inline bool TKLXExtParser::Tag(const String& aName) const {
  const TKLXToken* t = Token();
  if (!t || t->TokenType != ttTAG) return false;
  const String& name = static_cast<const TKLXTagToken*>(t)->TokenText;
  return name.size() == aName.size() && SameText(name, aName);
}
