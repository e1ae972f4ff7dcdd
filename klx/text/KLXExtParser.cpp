// Reading and preparing the token band, and the token queries of the
// grammar-driven parsers.
#include "klx/text/KLXExtParser.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXTokenBand.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"

ORV_CLASS_IMPL(TKLXExtParser, TKLXParser)

namespace {

constexpr const char16_t* kVariableTagPrefix = u"~~";
constexpr const char16_t* kRepeatTag = u"REPEAT";
constexpr const char16_t* kRepeatEndTag = u"/REPEAT";
constexpr const char16_t* kRepeatCount = u"COUNT";
constexpr const char16_t* kBaseFontEndTag = u"/BASEFONT";
constexpr const char16_t* kBaseFontCloseTag = u"CLOSEBASEFONT";

const TKLXTagToken* AsTag(const TKLXToken* aToken) {
  return aToken && aToken->TokenType == ttTAG ? static_cast<const TKLXTagToken*>(aToken) : nullptr;
}

bool IsTagNamed(const TKLXToken* aToken, const char16_t* aName) {
  const TKLXTagToken* tag = AsTag(aToken);
  return tag && SameText(tag->TokenText, aName);
}

// The text of a run of text tokens as one token: blanks and control
// characters at both ends trimmed, a leading or trailing blank kept as one.
TKLXToken* MergedTextToken(const String& s) {
  const Char first = s.empty() ? 0 : s.front();
  const Char last = s.empty() ? 0 : s.back();
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= 32) ++b;
  while (e > b && s[e - 1] <= 32) --e;
  if (b == e) return first == u' ' ? new TKLXTextToken(u" ") : nullptr;
  String text;
  text.reserve(e - b + 2);
  if (first == u' ') text += u' ';
  text.append(s, b, e - b);
  if (last == u' ') text += u' ';
  return new TKLXTextToken(text);
}

}  // namespace

TKLXExtParser::TKLXExtParser(TKLXLex* aLex) : TKLXParser(aLex), FBand(new TKLXTokenBand) {}

TKLXExtParser::~TKLXExtParser() {
  FBand->Clear();
  delete FBand;
}

void TKLXExtParser::ClearTokens() { FBand->Clear(); }

void TKLXExtParser::ReadTokens(TStream* aStream) {
  FBand->Clear();
  TKLXLex* lex = GetLex();
  std::unique_ptr<TKLXToken> token(lex->GetToken(aStream));
  while (token->TokenType != ttEOF) {
    switch (token->TokenType) {
      case ttTEXT: {
        String run;
        while (token->TokenType == ttTEXT) {
          run += static_cast<TKLXTextToken*>(token.get())->TokenText;
          token.reset(lex->GetToken(aStream));
        }
        FBand->Add(MergedTextToken(run));
        continue;  // the token that ended the run is looked at next
      }
      case ttTAG: {
        auto* tag = static_cast<TKLXTagToken*>(token.get());
        if (tag->TokenText.rfind(kVariableTagPrefix, 0) == 0)
          FBand->Add(new TKLXTextToken(tag->TokenText));
        else
          FBand->Add(token.release());
        break;
      }
      default:
        break;  // bad and unknown tokens are dropped
    }
    token.reset(lex->GetToken(aStream));
  }
  FBand->Add(token.release());
  ExpandRepeats();
  MarkBaseFontClose();
  FBand->First();
  FBand->Prev();
}

bool TKLXExtParser::IsRepeatStart(const TKLXToken* aToken, Integer& n) {
  if (!IsTagNamed(aToken, kRepeatTag)) return false;
  String count;
  AsTag(aToken)->GetAttr(kRepeatCount, count);
  if (IsVariableRef(count)) count = ResolveVariable(this, count, FGetVariable);
  n = StrToIntDef(count, 1);
  return true;
}

bool TKLXExtParser::IsRepeatEnd(const TKLXToken* aToken) { return IsTagNamed(aToken, kRepeatEndTag); }

void TKLXExtParser::ExpandRepeats() {
  Integer written = 0;  // tokens written out by copies so far
  FBand->First();
  while (!FBand->Eof()) {
    Integer n = 1;
    if (IsRepeatStart(FBand->GetCurrent(), n)) {
      std::unique_ptr<TKLXToken> start(FBand->GetCurrent());
      FBand->Remove();
      const Integer s = FBand->Eof() ? FBand->GetCount() : FBand->GetPos();
      std::vector<std::unique_ptr<TKLXToken>> body;
      Integer depth = 0;
      while (!FBand->Eof() && !(IsRepeatEnd(FBand->GetCurrent()) && depth == 0)) {
        TKLXToken* t = FBand->GetCurrent();
        body.emplace_back(t->Clone());
        if (IsTagNamed(t, kRepeatTag)) ++depth;
        if (IsRepeatEnd(t)) --depth;
        FBand->Next();
      }
      if (!FBand->Eof()) {
        std::unique_ptr<TKLXToken> end(FBand->GetCurrent());
        FBand->Remove();
      }
      const Integer L = static_cast<Integer>(body.size());
      if (FRepeatEvent) FRepeatEvent(this, 0);
      ResolveBodyVariables(s, L);
      // A block may not write out more than the document's share of copies.
      Integer copies = std::max<Integer>(n - 1, 0);
      if (L > 0) copies = std::min<Integer>(copies, (kKLXRepeatTokenLimit - written) / L);
      for (Integer k = 1; k <= copies; ++k) {
        if (FRepeatEvent) FRepeatEvent(this, k);
        std::vector<TKLXToken*> copy;
        copy.reserve(L);
        for (const auto& t : body) copy.push_back(t->Clone());
        FBand->InsertBefore(copy);
        written += L;
        ResolveBodyVariables(s + k * L, L);
      }
      // Everything in front of the block has been looked at already and holds
      // no repeat start, so the scan goes on with the first body token (the
      // band's first token is never looked at again).
      FBand->SetPos(std::max<Integer>(s - 1, 0));
    }
    FBand->Next();
  }
}

void TKLXExtParser::ResolveBodyVariables(Integer aFirst, Integer aCount) {
  Integer depth = 0;
  for (Integer i = aFirst; i < aFirst + aCount; ++i) {
    TKLXToken* t = FBand->TokenAt(i);
    if (!t) break;
    if (IsTagNamed(t, kRepeatTag)) ++depth;
    if (IsRepeatEnd(t)) --depth;
    if (depth == 0) ResolveTokenVariables(t);
  }
}

void TKLXExtParser::ResolveTokenVariables(TKLXToken* aToken) {
  if (aToken->TokenType == ttTAG) {
    TStringList* attrs = static_cast<TKLXTagToken*>(aToken)->Attributes;
    const Integer count = attrs->GetCount();
    Integer i = 0;
    for (Integer visited = 0; visited < count && i < attrs->GetCount(); ++visited) {
      const String value = attrs->GetValueFromIndex(i);
      if (IsVariableRef(value)) {
        const String resolved = ResolveVariable(this, value, FGetVariable);
        if (resolved.empty()) {
          attrs->Delete(i);
          continue;
        }
        attrs->SetValueFromIndex(i, resolved);
      }
      ++i;
    }
  } else if (aToken->TokenType == ttTEXT) {
    auto* text = static_cast<TKLXTextToken*>(aToken);
    if (IsVariableRef(text->TokenText)) text->TokenText = ResolveVariable(this, text->TokenText, FGetVariable);
  }
}

void TKLXExtParser::MarkBaseFontClose() {
  for (Integer i = 0; i < FBand->GetCount(); ++i) {
    TKLXToken* t = FBand->TokenAt(i);
    if (!IsTagNamed(t, kBaseFontEndTag)) continue;
    auto* tag = static_cast<TKLXTagToken*>(t);
    tag->TokenText = kBaseFontCloseTag;
    tag->Attributes->Clear();
  }
}

TKLXToken* TKLXExtParser::Token() const {
  const Integer pos = FBand->GetPos();
  return FBand->TokenAt(pos);
}

TKLXTagToken* TKLXExtParser::TokenAsTag() const { return static_cast<TKLXTagToken*>(Token()); }

bool TKLXExtParser::TokenIsText() const {
  const TKLXToken* t = Token();
  return t && t->TokenType == ttTEXT;
}

bool TKLXExtParser::TokenIsTag() const {
  const TKLXToken* t = Token();
  return t && t->TokenType == ttTAG;
}

String TKLXExtParser::TokenText() const {
  const TKLXToken* t = Token();
  if (!t || (t->TokenType != ttTEXT && t->TokenType != ttTAG)) return {};
  return static_cast<const TKLXTextToken*>(t)->TokenText;
}

bool TKLXExtParser::Tag(const String& aName) const {
  const TKLXToken* t = Token();
  return t && t->TokenType == ttTAG && SameText(static_cast<const TKLXTagToken*>(t)->TokenText, aName);
}

bool TKLXExtParser::ValidToken() const {
  const TKLXToken* t = Token();
  return t && t->TokenType != ttEOF;
}

void TKLXExtParser::NextToken() { FBand->Next(); }

void TKLXExtParser::PrevToken() { FBand->Prev(); }

void TKLXExtParser::AddTag(const String& aName) { FBand->Insert(new TKLXTagToken(aName)); }

void TKLXExtParser::RemoveTag() {
  std::unique_ptr<TKLXToken> removed(Token());
  if (removed) FBand->Remove();
}

Integer TKLXExtParser::GetPosition() const { return FBand->GetPos(); }

void TKLXExtParser::SetPosition(Integer aPos) { FBand->SetPos(aPos); }
