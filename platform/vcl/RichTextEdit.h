// Editing a rich-text document: copying, deleting and inserting ranges of
// positions, and reading and changing the character format of a range.
//
// Every change keeps the document in shape: text runs of one format next to
// each other are joined and empty text runs dropped, in the paragraphs the
// change touched. A range that spans paragraph marks keeps the formats of the
// paragraphs it ends; inserted paragraphs bring their own formats except the
// last, which takes over the format of the paragraph it lands in. So deleting
// what was inserted gives the document back.
#pragma once
#include <functional>
#include <string_view>

#include "platform/vcl/RichText.h"

// [start, end) as a document of its own; its last paragraph has the format of
// the paragraph `end` lies in.
TRichDocument RichCopy(const TRichDocument& doc, int start, int end);

// Removes [start, end); joined paragraphs take the format of the last one.
void RichDelete(TRichDocument& doc, int start, int end);

// Inserts `part` at `pos`; answers the positions it takes.
int RichInsert(TRichDocument& doc, int pos, const TRichDocument& part);

// Inserts text in `format` at `pos`: CR, LF and CR LF each start a new
// paragraph in the format of the one `pos` lies in. Answers the positions it takes.
int RichInsertText(TRichDocument& doc, int pos, std::u16string_view text, const TRichCharFormat& format);

// The format new text at `pos` takes: that of the character before it, or at
// the start of a paragraph that of the first character after it.
TRichCharFormat RichFormatAt(const TRichDocument& doc, int pos);

// Calls `visit` with the format of every text, picture and object run in [start, end).
void RichVisitFormats(const TRichDocument& doc, int start, int end,
                      const std::function<void(const TRichCharFormat&)>& visit);

// Changes the format of every run in [start, end) through `change`.
void RichChangeFormat(TRichDocument& doc, int start, int end, const std::function<void(TRichCharFormat&)>& change);

// Within one paragraph (offsets): the runs of [from, to) as a paragraph of
// their own, in the paragraph's format.
TRichParagraph RichCopyRuns(const TRichParagraph& p, int from, int to);
// Within one paragraph: [from, to) becomes the runs of `part`.
void RichReplaceRuns(TRichParagraph& p, int from, int to, const TRichParagraph& part);
// The format new text takes at an offset of a paragraph; false when the
// paragraph has nothing to take it from.
bool RichParagraphFormatAt(const TRichParagraph& p, int offset, TRichCharFormat& format);

// The paragraphs [start, end) touches: the first and the last index.
void RichParagraphSpan(const TRichDocument& doc, int start, int end, int& first, int& last);
