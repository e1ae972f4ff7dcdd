// The frame shared by every input format of the parsed-text engine: tokens,
// the lexer base with its character routines over UTF-16LE streams, the
// parser base with the contract of Parse, the events a parse takes, and the
// process-wide list that maps file extensions to parser classes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "klx/core/KLXWideStrings.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/WinDef.h"

class TStream;
class TPicture;
class TControl;
class TKLXParsedTextList;

enum TKLXTokenType : std::uint8_t { ttEOF, ttBAD, ttTEXT, ttTAG, ttTERM };

class TKLXToken : public TObject {
  ORV_CLASS(TKLXToken, TObject)

 public:
  TKLXToken() = default;
  // A new token of the same class carrying the same content.
  virtual TKLXToken* Clone() const;

  // A document is read into hundreds of thousands of tokens at once: they
  // live in the node pool (KLXNodePool.h), as the nodes of the tree do.
  static void* operator new(std::size_t aSize);
  static void operator delete(void* aToken, std::size_t aSize) noexcept;
  static void* operator new(std::size_t aSize, std::align_val_t aAlign) { return ::operator new(aSize, aAlign); }
  static void operator delete(void* aToken, std::size_t, std::align_val_t aAlign) noexcept {
    ::operator delete(aToken, aAlign);
  }

  TKLXTokenType TokenType = ttEOF;
  // A mark the parser may set on a token while it checks the band (the HTML
  // parser: a paragraph was opened in front of it); kept beside the type,
  // where it takes no room. A copy starts without.
  mutable bool Marked = false;
  // What a grammar check found for a tag's name (TKLXTagToken::GrammarName)
  // is of the check numbered so; kept here, beside the type, where it takes
  // no room of its own (a document holds tens of thousands of tags).
  mutable unsigned GrammarCheck = 0;
};

class TKLXEofToken : public TKLXToken {
  ORV_CLASS(TKLXEofToken, TKLXToken)

 public:
  TKLXEofToken() { TokenType = ttEOF; }
  TKLXToken* Clone() const override { return new TKLXEofToken; }
};

class TKLXTextToken : public TKLXToken {
  ORV_CLASS(TKLXTextToken, TKLXToken)

 public:
  TKLXTextToken() { TokenType = ttTEXT; }
  explicit TKLXTextToken(String aTokenText) : TKLXTextToken() { TokenText = std::move(aTokenText); }
  TKLXToken* Clone() const override;

  String TokenText;
};

// The attribute lines of a tag. Most tags have none (end tags, paragraphs,
// list items), so the list is made only when it is asked for through a tag
// that may change; read through one that may not, a tag without a list
// shows an empty one.
class TKLXTagAttributes {
 public:
  TKLXTagAttributes() = default;
  ~TKLXTagAttributes();
  TKLXTagAttributes(const TKLXTagAttributes&) = delete;
  TKLXTagAttributes& operator=(const TKLXTagAttributes&) = delete;

  TStringList* operator->() { return List(); }
  operator TStringList*() { return List(); }  // NOLINT: reads like the list
  const TStringList* operator->() const { return FList ? FList : Empty(); }
  operator const TStringList*() const { return operator->(); }  // NOLINT
  // The tag has at least one line.
  bool HasLines() const;

 private:
  TStringList* List();
  static const TStringList* Empty();

  TStringList* FList = nullptr;
};

// A tag; `TokenText` holds its name or kind, `Attributes` one NAME=VALUE line
// per attribute whose object may carry the stream position of the value.
class TKLXTagToken : public TKLXTextToken {
  ORV_CLASS(TKLXTagToken, TKLXTextToken)

 public:
  TKLXTagToken();
  explicit TKLXTagToken(const String& aTokenText);
  TKLXTagToken(const TKLXTagToken&) = delete;
  TKLXTagToken& operator=(const TKLXTagToken&) = delete;
  TKLXToken* Clone() const override;

  // The value of the first attribute named aName (case-insensitive), empty
  // when there is none; true when that value is not empty.
  bool GetAttr(const String& aName, String& aRes) const;

  TKLXTagAttributes Attributes;

  // What a grammar check found for the name, kept for that check only (set
  // and read by the recogniser, KLXGrammar.h, with the check's number in
  // GrammarCheck); a copy starts without.
  mutable const void* GrammarName = nullptr;
};

// Sets the attribute aName of a tag token by name, as the list's SetValues
// does: the first line of that name takes the value, an empty value removes it.
void SetTagAttr(TKLXTagToken* aToken, const String& aName, const String& aValue);
// The same, recording aPos as the position of the value (a lexer's one look-up
// for both).
void SetTagAttr(TKLXTagToken* aToken, const String& aName, const String& aValue, Integer aPos);
// Records aPos as the position of the value of attribute aName of a tag token.
void SetTagAttrPosition(TKLXToken* aToken, const String& aName, Integer aPos);
// The position recorded with SetTagAttrPosition for the attribute line at index (0 when none).
Integer TagAttrPosition(const TKLXTagToken* aToken, Integer index);

// Cuts a stream of 16-bit little-endian characters into tokens.
class TKLXLex : public TObject {
  ORV_CLASS(TKLXLex, TObject)

 public:
  TKLXLex() = default;

  virtual TKLXCharSet GetDelimiters() const { return GetSpaces(); }
  virtual TKLXCharSet GetQuotes() const;
  virtual TKLXCharSet GetSpaces() const;
  // The next token from the stream's position, owned by the caller; an end
  // token at the end of the data. The base class cannot cut tokens.
  virtual TKLXToken* GetToken(TStream* aStream);
  // The next token as GetToken cuts it, where a lexer may answer a run of
  // text tokens as one token holding their texts joined (the band's reader
  // joins such runs anyway). The base class answers GetToken.
  virtual TKLXToken* GetJoinedToken(TStream* aStream) { return GetToken(aStream); }

  // True when no character remains at the stream's position.
  static bool AtEnd(TStream* aStream);
  // Reads one character; 0 when the data has ended.
  static Char ReadChar(TStream* aStream);
  static void UnreadChar(TStream* aStream);
  void SkipSpaces(TStream* aStream) const;
  // A run of characters up to one of aStop or a blank; the stop character
  // stays unread.
  void ReadWord(TStream* aStream, const TKLXCharSet& aStop, String& aWord) const;
  // An attribute value, quoted or not.
  void ReadValue(TStream* aStream, const TKLXCharSet& aStop, String& aValue) const;
};

// The events every parse takes; an empty function counts as unassigned.
using TKLXGraphicErrorEvent =
    std::function<void(TObject* Sender, TPicture* aPicture, const String& aFileName, Integer aImageIndex)>;
using TKLXGetVariableEvent = std::function<String(TObject* Sender, const String& aVarName)>;
using TKLXEmbdControlEvent = std::function<void(TObject* Sender, TControl* AControl, const String& AName)>;
using TKLXRepeatEvent = std::function<void(TObject* Sender, Integer aNumber)>;

// A parser owns one lexer and builds a tree of text nodes from a stream.
class TKLXParser : public TObject {
  ORV_CLASS(TKLXParser, TObject)

 public:
  ~TKLXParser() override;

  // Reads the stream from its position and answers a new root list (no
  // parent) that the caller owns.
  virtual std::unique_ptr<TKLXParsedTextList> Parse(TStream* aStream, TKLXGraphicErrorEvent aGraphicErrorEvent,
                                                    TKLXGetVariableEvent aGetVariable,
                                                    TKLXEmbdControlEvent aEmbdControlCreated,
                                                    TKLXRepeatEvent aRepeatEvent) = 0;
  // The class of the lexer the parser was made with.
  virtual TClass GetLexClass() const = 0;

  TKLXLex* GetLex() const { return FLex; }

 protected:
  // Takes ownership of the lexer.
  explicit TKLXParser(TKLXLex* aLex) : FLex(aLex) {}

 private:
  TKLXLex* FLex;
};

// One entry of the parser list.
struct TKLXTextParserEntry {
  bool IsDefault = false;
  TClass ParserClass = nullptr;
  std::string Extensions;  // upper case, no dots, joined with ";"
};

// The process-wide parser list; empty before the parser units start.
const std::vector<std::unique_ptr<TKLXTextParserEntry>>& TextParserList();
void RegisterTextParser(TClass aClass, const std::vector<std::string>& aExtensions, bool aDefault);
void UnregisterTextParser(TClass aClass);
