// The HTML parser: reads a document into a token band, checks the band
// against the HTML grammar with the recogniser, and lets the grammar's
// actions build the parsed-text tree while the check runs.
//
// The grammar is built in KLXHTMLGrammar.cpp, the element actions live in
// KLXHTMLActions.cpp.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "klx/text/KLXExtParser.h"
#include "klx/text/KLXHTMLStyle.h"
#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXTextTable.h"

class TKLXDTD;

// The point sizes of the HTML font sizes 1 to 7.
inline constexpr std::array<Integer, 7> HtmlFontSizes = {10, 12, 14, 16, 18, 24, 28};

// The HTML 4 names of the characters 160 to 255, in code order.
extern const std::array<const char16_t*, 96> KLXLatin1EntityNames;

// One named character reference the parser decodes.
struct TKLXHTMLEntity {
  const char16_t* Name;
  Char Code;
};
// The names the parser decodes: the HTML 4 names and the capital spellings
// HTML defines for seven of them (AMP, COPY, GT, LT, QUOT, REG, TRADE).
const std::vector<TKLXHTMLEntity>& KLXHTMLEntities();

// Decodes the character references of a text in one pass from left to right:
// a decoded character never starts another reference. Named references are
// matched with their case; numeric ones (decimal, or hexadecimal after x)
// name any Unicode character, those above U+FFFF as surrogate pairs; 0, a
// surrogate or a value beyond Unicode reads as U+FFFD. A named reference ends with its semicolon;
// the names browsers also read without one (the Latin-1 names, amp, lt, gt
// and quot) are read so, the longest that starts the text after "&" ("&gt",
// "&copy2024" is the copyright sign and "2024"). A reference that is not understood stays as
// written.
String DecodeEntities(const String& s);
// "#RRGGBB" or a colour name after "cl" (Red, BtnFace); clDefault for
// anything else.
TColor ColorFromText(const String& s);
// A length: pixels, "n%" (-n, at least -100, -1 for 0), "n*" (-n - 100);
// -100 for empty or malformed text.
Integer ParseLength(const String& s);
// The same, false for empty or malformed text (which leaves a length unset).
bool TryParseLength(const String& s, Integer& aLength);

// A picture named by a document: loaded only when it is first measured,
// drawn or written, from the document's folder or a folder below it (links
// followed), and never from an absolute path, an address or a network path.
// Any other picture comes from the caller's graphic event, or is drawn as
// the missing-picture box.
class TKLXHTMLImage : public TKLXImage {
  ORV_CLASS(TKLXHTMLImage, TKLXImage)

 public:
  explicit TKLXHTMLImage(TKLXParsedTextList* aParent) : TKLXImage(aParent) {}
  TKLXHTMLImage(TKLXParsedTextList* aParent, const String& aSrc, const String& aWidth, const String& aHeight,
                const String& aImageIndex, const String& aFolder, TKLXGraphicErrorEvent aOnGraphicError);

  // The file the picture is read from; empty when it may not be read.
  String FileName() const;
  bool IsLoaded() const { return FLoaded; }

  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  void Store(TKLXWriter* AWriter) override;

  String Folder;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXHTMLImage(aParent); }
  void CopyTo(TKLXBaseText* aCopy) const override;

 private:
  void Load();
  bool FLoaded = false;
};

// A table cell of an HTML document. A cell takes its row's height and
// vertical alignment, so its defaults are those of a row that sets neither:
// the cells of such rows that set no attribute of their own hold no settings.
class TKLXHTMLCell : public TKLXCell {
  ORV_CLASS(TKLXHTMLCell, TKLXCell)

 public:
  explicit TKLXHTMLCell(TKLXParsedTextList* aParent) : TKLXCell(aParent) {}

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXHTMLCell(aParent); }
  const TLook& DefaultLook() const override;
};

class TKLXHTMLParser : public TKLXExtParser {
  ORV_CLASS(TKLXHTMLParser, TKLXExtParser)

 public:
  TKLXHTMLParser();
  ~TKLXHTMLParser() override;

  // A document that does not match the grammar keeps the tree built up to
  // the point where it stopped matching.
  std::unique_ptr<TKLXParsedTextList> Parse(TStream* aStream, TKLXGraphicErrorEvent aGraphicErrorEvent,
                                            TKLXGetVariableEvent aGetVariable,
                                            TKLXEmbdControlEvent aEmbdControlCreated,
                                            TKLXRepeatEvent aRepeatEvent) override;
  TClass GetLexClass() const override;
  // Tags of blocks, table parts, list items, line breaks and pictures.
  bool TagSeparatesWords(const TKLXTagToken& aTag) const override;

  // The folder the pictures of a document are looked up in. When empty, a
  // document read from a file stream uses the file's folder, any other the
  // current folder.
  String DocumentFolder;

  // ---- routines of the actions; all act on the current token ----
  // The attribute's value, a variable reference resolved; true when the
  // attribute is written with a value.
  bool GetAttrValue(const String& aName, String& aValue);
  // The attribute's value as written; empty when absent.
  String RawAttr(const String& aName) const;
  void AddHiddenToken(TKLXParsedTextList* aParent);
  void DiscardNode(TKLXParsedTextList*& aParsedText);
  void EnterHiddenMode() { ++FHiddenModeRef; }
  void LeaveHiddenMode() { --FHiddenModeRef; }
  bool InHiddenMode() const { return FHiddenModeRef != 0; }
  // SIZE of FONT and BASEFONT (1 to 7, or relative with + and -) as a point size.
  String FontSizeToPoints(const String& aText);
  TKLXHTMLStyle& GetStyle() { return FStyle; }
  TKLXDTD* GetDTD() const { return FDTD; }

  // ---- actions and handlers shared by many elements ----
  void HandleText(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void HandleHidden(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void KeepAsHidden(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void InsertParagraphTag(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  // A head's handler: comments before and between the items of a head,
  // and start tags of the document or the head out of place, are kept as
  // hidden text and the head goes on; at anything else the body begins.
  void HeadException(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void SkipToken(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  bool IsTextToken() { return TokenIsText(); }

 private:
  void BuildHtmlDtd();

  // Element actions (KLXHTMLActions.cpp).
  void ParagraphAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void HeadingAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage, Integer aLevel);
  void ListAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage, TKLXListType aType);
  void ListItemAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void BlockQuoteAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void TableAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void RowAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void CellAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void TreeAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage, bool aRoot);
  void RepeatAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void PlainAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void FontFaceAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void SizeStepAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage, Integer aStep);
  void AddFontStyleAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage, TFontStyles aStyle);
  void WriteFontStyleAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage, TFontStyle aStyle);
  void SubscriptAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage, TKLXTextSubscriptStyle aStyle);
  void LinkAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void Text3DAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage, TKLXTextStyle aStyle);
  void PColorAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void FontAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void BaseFontAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void CloseBaseFontAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void HRAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void BRAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void ImageAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void InputAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);
  void ControlAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage);

  // Appends a container node and makes it the node content goes into.
  void OpenContainer(TKLXParsedTextList*& aParsedText, TKLXParsedTextList* aNode);
  // The light and shadow areas of the 3-D text styles.
  void OpenLightAreas();
  void CloseLightAreas();
  // A strict number of an attribute, aDefault when absent or malformed.
  Integer IntAttr(const String& aName, Integer aDefault);

  TKLXDTD* FDTD;
  TKLXHTMLStyle FStyle;
  Integer FHiddenModeRef = 0;
  String FImageFolder;  // of the parse in progress
  // A paragraph was opened with no token left (a token keeps the mark itself).
  bool FParagraphInsertedAtEnd = false;
};
