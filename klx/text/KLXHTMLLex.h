// The HTML lexer: words, single blanks for runs of blanks, tags with their
// attributes (the position of each value recorded), comments and the end of
// the data. Character references are left to the parser.
#pragma once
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

 private:
  TKLXToken* ReadTag(TStream* aStream);
  void ReadComment(TStream* aStream, const String& aName, TStringList* aLines);
  void ReadAttributes(TStream* aStream, TKLXToken* aTag);
  // True when the stream continues with the end tag of aName ("/" and the
  // name in any case, then no further name character); the position stays.
  static bool AtEndTagOf(TStream* aStream, const String& aName);

  // While inside SCRIPT or STYLE: the element's name. Its content is text up
  // to its own end tag, so a "</body>" in a script's string ends nothing.
  String FRawTextElement;
};
