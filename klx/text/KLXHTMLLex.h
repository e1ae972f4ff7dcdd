// The HTML lexer: words, single blanks for runs of blanks, tags with their
// attributes (the position of each value recorded), comments and the end of
// the data. Character references are left to the parser.
#pragma once
#include <cstddef>

#include "klx/text/KLXTextParser.h"

// The name of the tag a comment becomes; its text is the tag's one line.
inline constexpr const char16_t* kKLXHTMLCommentTag = u"!--";

class TKLXHTMLLex : public TKLXLex {
  ORV_CLASS(TKLXHTMLLex, TKLXLex)

 public:
  TKLXCharSet GetDelimiters() const override;
  // Malformed mark-up never fails: an unterminated tag at the end of the
  // data gives way to the end token, an unterminated comment takes the rest
  // of the data.
  TKLXToken* GetToken(TStream* aStream) override;
  // A run of text up to the next tag comes as one token: its blank runs a
  // blank each and its null characters left out, as the tokens of GetToken
  // joined would hold it.
  TKLXToken* GetJoinedToken(TStream* aStream) override;

  // The characters the lexer reads: a stream's characters from its position
  // on, and the stream position of the first one (the positions of
  // attribute values are stream positions in bytes).
  struct TScan {
    const Char* Chars;
    std::size_t Count;
    std::size_t At;
    Int64 Base;
    Int64 End;
  };

 private:
  TKLXToken* CutToken(TScan& aScan);
  TKLXToken* ReadTag(TScan& aScan);
  void ReadAttributes(TScan& aScan, TKLXTagToken* aTag);

  // While inside SCRIPT or STYLE: the element's name. Its content is text up
  // to its own end tag, so a "</body>" in a script's string ends nothing.
  String FRawTextElement;
};
