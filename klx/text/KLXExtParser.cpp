// Reading and preparing the token band, and the token queries of the
// grammar-driven parsers.
#include "klx/text/KLXExtParser.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "klx/text/KLXGrammar.h"
#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXTokenBand.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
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

// Compared in place: the band is walked token by token, often, and a name
// made into a string for every comparison cost more than the walk.
bool IsTagNamed(const TKLXToken* aToken, std::u16string_view aName) {
  const TKLXTagToken* tag = AsTag(aToken);
  if (!tag || tag->TokenText.size() != aName.size()) return false;
  const auto upper = [](Char c) { return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c; };
  for (std::size_t i = 0; i < aName.size(); ++i)
    if (upper(tag->TokenText[i]) != upper(aName[i])) return false;
  return true;
}

// A text that MergedTextToken would give back unchanged.
bool IsMergedText(const String& s) {
  if (s == u" ") return true;
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= 32) ++b;
  while (e > b && s[e - 1] <= 32) --e;
  if (b == e) return false;
  return b == (s.front() == u' ' ? 1u : 0u) && e == s.size() - (s.back() == u' ' ? 1u : 0u);
}

// The text of a run of text tokens as one token: blanks and control
// characters at both ends trimmed, a leading or trailing blank kept as one.
TKLXToken* MergedTextToken(String&& s) {
  if (IsMergedText(s)) return new TKLXTextToken(std::move(s));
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
  std::vector<TKLXToken*> tokens;
  // Room for a token in every four characters (documents hold about one in
  // fifteen): the list is not copied as it grows, and room it does not use
  // is never touched.
  if (const Int64 left = aStream->GetSize() - aStream->GetPosition(); left > 0)
    tokens.reserve(static_cast<size_t>(left / (4 * static_cast<Int64>(sizeof(Char)))) + 1);
  std::unique_ptr<TKLXToken> token(lex->GetJoinedToken(aStream));
  while (token->TokenType != ttEOF) {
    switch (token->TokenType) {
      case ttTEXT: {
        std::unique_ptr<TKLXToken> next(lex->GetJoinedToken(aStream));
        const TKLXToken& first = *token;
        if (next->TokenType != ttTEXT && typeid(first) == typeid(TKLXTextToken) &&
            IsMergedText(static_cast<TKLXTextToken*>(token.get())->TokenText)) {
          // A run of one token that merging would leave as it is (most of them).
          tokens.push_back(token.release());
          token = std::move(next);
          continue;
        }
        String run = static_cast<TKLXTextToken*>(token.get())->TokenText;
        token = std::move(next);
        while (token->TokenType == ttTEXT) {
          run += static_cast<TKLXTextToken*>(token.get())->TokenText;
          token.reset(lex->GetJoinedToken(aStream));
        }
        if (TKLXToken* merged = MergedTextToken(std::move(run))) tokens.push_back(merged);
        continue;  // the token that ended the run is looked at next
      }
      case ttTAG: {
        auto* tag = static_cast<TKLXTagToken*>(token.get());
        if (tag->TokenText.rfind(kVariableTagPrefix, 0) == 0)
          tokens.push_back(new TKLXTextToken(tag->TokenText));
        else
          tokens.push_back(token.release());
        break;
      }
      default:
        break;  // bad and unknown tokens are dropped
    }
    token.reset(lex->GetJoinedToken(aStream));
  }
  tokens.push_back(token.release());
  DropFreeBlanks(tokens);
  FBand->Append(ExpandRepeats(tokens));
  MarkBaseFontClose();
  FBand->First();
  FBand->Prev();
}

void TKLXExtParser::DropFreeBlanks(std::vector<TKLXToken*>& aTokens) const {
  if (FBlankFreeTags.empty()) return;
  // Looked up by name: a blank between two tags asks for both.
  const TKLXTagNameSet freeTags(FBlankFreeTags.begin(), FBlankFreeTags.end());
  auto isFree = [&freeTags](const TKLXToken* t) {
    const TKLXTagToken* tag = AsTag(t);
    return tag && freeTags.count(tag->TokenText) > 0;
  };
  // Kept tokens move down in place; a blank looks at the token read before
  // it (none when that one was dropped, which was no tag).
  size_t kept = 0;
  const TKLXToken* before = nullptr;
  for (size_t i = 0; i < aTokens.size(); ++i) {
    TKLXToken* t = aTokens[i];
    const bool blank = t->TokenType == ttTEXT && static_cast<TKLXTextToken*>(t)->TokenText == u" ";
    if (blank && ((before && isFree(before)) || (i + 1 < aTokens.size() && isFree(aTokens[i + 1])))) {
      delete t;
      before = nullptr;
      continue;
    }
    before = t;
    aTokens[kept++] = t;
  }
  aTokens.resize(kept);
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

// Every block is replaced by its body written n times, and the scan goes on
// with the first token written, so blocks inside are written out by later
// steps of the same scan. The scan looks at the document's first place only
// once: a block that becomes the first token after an expansion stays as it
// is for the grammar. The tokens are moved from a queue to the result, so
// the work grows with the tokens written, not with their product.
std::vector<TKLXToken*> TKLXExtParser::ExpandRepeats(std::vector<TKLXToken*>& aTokens) {
  // Most documents have no block: their tokens stay as they are.
  if (std::none_of(aTokens.begin(), aTokens.end(), [](const TKLXToken* t) { return IsTagNamed(t, kRepeatTag); }))
    return std::move(aTokens);
  std::deque<TKLXToken*> pending(aTokens.begin(), aTokens.end());
  aTokens.clear();
  std::vector<TKLXToken*> out;
  out.reserve(pending.size());
  // Blocks are written out while the copies and the tokens moved stay within
  // the document's share; blocks after that reach the grammar as they are.
  const Integer tokenLimit = std::max<Integer>(RepeatTokenLimit, 0);
  const long long workLimit = 4 * (static_cast<long long>(pending.size()) + tokenLimit);
  long long moved = 0;
  Integer written = 0;
  bool expanded = false;
  while (!pending.empty()) {
    TKLXToken* t = pending.front();
    pending.pop_front();
    Integer n = 1;
    if ((out.empty() && expanded) || moved > workLimit || !IsRepeatStart(t, n)) {
      out.push_back(t);
      continue;
    }
    delete t;
    std::vector<TKLXToken*> body;
    Integer depth = 0;
    while (!pending.empty() && !(IsRepeatEnd(pending.front()) && depth == 0)) {
      TKLXToken* b = pending.front();
      pending.pop_front();
      if (IsTagNamed(b, kRepeatTag)) ++depth;
      if (IsRepeatEnd(b)) --depth;
      body.push_back(b);
    }
    if (!pending.empty()) {
      delete pending.front();
      pending.pop_front();
    }
    const Integer L = static_cast<Integer>(body.size());
    Integer copies = std::max<Integer>(n - 1, 0);
    if (L > 0) copies = std::min<Integer>(copies, (tokenLimit - written) / L);
    std::vector<std::unique_ptr<TKLXToken>> pristine;  // the body before its variables are resolved
    if (copies > 0) {
      pristine.reserve(L);
      for (TKLXToken* b : body) pristine.emplace_back(b->Clone());
    }
    if (FRepeatEvent) FRepeatEvent(this, 0);
    ResolveBodyVariables(body, 0);
    std::vector<TKLXToken*> result = std::move(body);
    result.reserve(static_cast<size_t>(L) * (copies + 1));
    for (Integer k = 1; k <= copies; ++k) {
      if (FRepeatEvent) FRepeatEvent(this, k);
      const size_t first = result.size();
      for (const auto& p : pristine) result.push_back(p->Clone());
      ResolveBodyVariables(result, first);
      written += L;
    }
    moved += static_cast<long long>(result.size());
    pending.insert(pending.begin(), result.begin(), result.end());
    expanded = true;
  }
  return out;
}

void TKLXExtParser::ResolveBodyVariables(std::vector<TKLXToken*>& aTokens, size_t aFirst) {
  Integer depth = 0;
  for (size_t i = aFirst; i < aTokens.size(); ++i) {
    TKLXToken* t = aTokens[i];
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

String TKLXExtParser::TokenText() const {
  const TKLXToken* t = Token();
  if (!t || (t->TokenType != ttTEXT && t->TokenType != ttTAG)) return {};
  return static_cast<const TKLXTextToken*>(t)->TokenText;
}

void TKLXExtParser::NextToken() { FBand->Next(); }

void TKLXExtParser::PrevToken() { FBand->Prev(); }

void TKLXExtParser::AddTag(const String& aName) { FBand->Insert(new TKLXTagToken(aName)); }

void TKLXExtParser::RemoveTag() {
  std::unique_ptr<TKLXToken> removed(Token());
  if (removed) FBand->Remove();
}

void TKLXExtParser::SetPosition(Integer aPos) { FBand->SetPos(aPos); }
