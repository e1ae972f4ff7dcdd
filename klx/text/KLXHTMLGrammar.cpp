// The HTML grammar, built in code once per parser: HTML 4 in outline, the
// elements of our own (SUNKEN, RAISED, PCOLOR, CLOSEBASEFONT, CONTROL, TREE,
// ITEM, REPEAT, PLAIN), and the tolerances that let ordinary, sloppy HTML
// through: optional start and end tags, implicit ends, and handlers that
// keep, skip or repair tokens that do not fit. Elements whose text a reader
// sees (spans, quotations, definition lists, addresses, insertions and
// deletions, table heads and feet) show their content; only the head's
// elements, scripts, objects, image maps, captions, field sets and form
// controls hide theirs.
//
// Content models are written in DTD notation: names in a row are a
// sequence, "|" separates alternatives, "?", "*" and "+" are the iterators,
// and a suffix after parentheses around the whole model is the model's own.
#include <initializer_list>
#include <vector>

#include "klx/text/KLXDTD.h"
#include "klx/text/KLXHTMLParser.h"
#include "platform/rtl/Lists.h"

namespace {

const std::vector<const char16_t*> kBlockTags = {
    u"P",   u"H1",   u"H2",       u"H3",         u"H4",   u"H5", u"H6",    u"UL",       u"OL",      u"PRE", u"DL",
    u"DIV", u"NOSCRIPT", u"BLOCKQUOTE", u"FORM", u"HR", u"TABLE", u"FIELDSET", u"ADDRESS", u"TREE", u"REPEAT"};

const std::vector<const char16_t*> kInlineTags = {
    u"TT",   u"I",     u"B",    u"BIG",  u"SMALL", u"SUNKEN", u"RAISED",  u"PCOLOR", u"U",      u"FONT",
    u"BASEFONT", u"CLOSEBASEFONT", u"EM", u"STRONG", u"DFN", u"CODE", u"SAMP", u"KBD", u"VAR", u"CITE",
    u"ABBR", u"ACRONYM", u"A",   u"IMG",  u"OBJECT", u"BR",   u"SCRIPT",  u"MAP",    u"Q",      u"SUB",
    u"SUP",  u"SPAN",  u"BDO",  u"INPUT", u"SELECT", u"TEXTAREA", u"LABEL", u"BUTTON"};

// Where a paragraph (and a list item, and a run of plain content) ends.
const std::vector<const char16_t*> kParagraphEnds = {
    u"/BODY", u"/HTML", u"/ITEM", u"/LI", u"/OL", u"/REPEAT", u"/TABLE", u"/TBODY", u"/TD", u"/TFOOT", u"/TH",
    u"/THEAD", u"/TR", u"/UL", u"ITEM", u"LI", u"TBODY", u"TD", u"TFOOT", u"TH", u"THEAD", u"TR"};

const std::vector<const char16_t*> kPlainEnds = {
    u"/BODY", u"/HTML", u"/ITEM", u"/LI", u"/OL", u"/REPEAT", u"/TABLE", u"/TBODY", u"/TD", u"/TFOOT", u"/TH",
    u"/THEAD", u"/TR", u"/UL", u"ITEM", u"LI", u"TD", u"TH", u"TR"};

TStringList* Tags(std::initializer_list<std::vector<const char16_t*>> groups) {
  auto* list = new TStringList;
  for (const auto& group : groups)
    for (const char16_t* t : group) list->Add(t);
  return list;
}

TStringList* Tags(std::initializer_list<const char16_t*> tags) { return Tags({std::vector<const char16_t*>(tags)}); }

// Reads the notation above into a model.
class TModelReader {
 public:
  explicit TModelReader(const String& aText) : FText(aText) {}

  TKLXDataModel* Read() {
    auto* model = new TKLXDataModel;
    // Parentheses around the whole model carry the model's own iterator.
    size_t close = 0;
    if (!FText.empty() && FText.front() == u'(' && MatchingParen(0, close) &&
        (close + 1 == FText.size() || (close + 2 == FText.size() && IsIterator(FText.back())))) {
      if (close + 1 < FText.size()) model->Iterator = Iterator(FText.back());
      FPos = 1;
      ReadItems(model, close);
    } else {
      ReadItems(model, FText.size());
    }
    return model;
  }

 private:
  static bool IsIterator(Char c) { return c == u'?' || c == u'*' || c == u'+'; }
  static TKLXIteratorType Iterator(Char c) {
    return c == u'?' ? iZero_or_One : c == u'*' ? iZero_or_More : c == u'+' ? iOne_or_More : iONCE;
  }

  bool MatchingParen(size_t open, size_t& close) const {
    int depth = 0;
    for (size_t i = open; i < FText.size(); ++i) {
      if (FText[i] == u'(') ++depth;
      if (FText[i] == u')' && --depth == 0) {
        close = i;
        return true;
      }
    }
    return false;
  }

  TKLXIteratorType ReadSuffix() {
    if (FPos < FText.size() && IsIterator(FText[FPos])) return Iterator(FText[FPos++]);
    return iONCE;
  }

  void ReadItems(TKLXDataModel* aModel, size_t aEnd) {
    while (FPos < aEnd) {
      const Char c = FText[FPos];
      if (c == u' ') {
        ++FPos;
      } else if (c == u'|') {
        aModel->Add_OR();
        ++FPos;
      } else if (c == u'(') {
        size_t close = 0;
        MatchingParen(FPos, close);
        auto* nested = new TKLXDataModel;
        ++FPos;
        ReadItems(nested, close);
        FPos = close + 1;
        nested->Iterator = ReadSuffix();
        aModel->Add(nested);
      } else {
        const size_t start = FPos;
        while (FPos < aEnd && FText[FPos] != u' ' && FText[FPos] != u'|' && FText[FPos] != u'(' &&
               FText[FPos] != u')' && !IsIterator(FText[FPos]))
          ++FPos;
        const String name = FText.substr(start, FPos - start);
        aModel->Add(name, ReadSuffix());
      }
    }
  }

  String FText;
  size_t FPos = 0;
};

TKLXDataModel* Model(const char16_t* aText) { return aText ? TModelReader(aText).Read() : nullptr; }

}  // namespace

void TKLXHTMLParser::BuildHtmlDtd() {
  TKLXDTDDefinition& d = *FDTD->GetDefinition();
  using Method = void (TKLXHTMLParser::*)(TKLXParsedTextList*&, TKLXEntryStage);
  auto act = [this](Method m) -> TKLXParseAction {
    return [this, m](TKLXParsedTextList*& p, TKLXEntryStage s) { (this->*m)(p, s); };
  };
  const TKLXParseAction none;
  const TKLXParseAction hidden = act(&TKLXHTMLParser::HandleHidden);
  const TKLXParseAction keep = act(&TKLXHTMLParser::KeepAsHidden);
  const TKLXParseAction skip = act(&TKLXHTMLParser::SkipToken);
  const TKLXParseAction insertP = act(&TKLXHTMLParser::InsertParagraphTag);
  auto own = [](auto f) -> TKLXParseAction { return f; };
  auto heading = [this](Integer level) -> TKLXParseAction {
    return [this, level](TKLXParsedTextList*& p, TKLXEntryStage s) { HeadingAction(p, s, level); };
  };
  auto addStyle = [this](TFontStyles style) -> TKLXParseAction {
    return [this, style](TKLXParsedTextList*& p, TKLXEntryStage s) { AddFontStyleAction(p, s, style); };
  };
  auto writeStyle = [this](TFontStyle style) -> TKLXParseAction {
    return [this, style](TKLXParsedTextList*& p, TKLXEntryStage s) { WriteFontStyleAction(p, s, style); };
  };
  // An element: start tag required, end tag required, model (nil: empty),
  // implicit ends, exclusions.
  auto element = [&d](const char16_t* name, bool open, bool close, const char16_t* model, TStringList* ends,
                      TStringList* exclusion, TKLXParseAction action, TKLXParseAction handler) {
    d.DTD_ELEMENT(name, open, close, ends, Model(model), exclusion, std::move(action), std::move(handler));
  };
  auto empty = [&element](const char16_t* name, TKLXParseAction action, TKLXParseAction handler) {
    element(name, true, false, nullptr, nullptr, nullptr, std::move(action), std::move(handler));
  };
  auto entity = [&d](const char16_t* name, const char16_t* model) { d.DTD_ENTITY(name, Model(model)); };
  const char16_t* flowStar = u"(%flow)*";
  const char16_t* inlineStar = u"(%inline)*";
  // The elements of text may be empty (a script that loads its code from a
  // file, an empty text box); an empty one is still the element.
  const char16_t* textStar = u"#PCDATA*";

  d.DTD_TYPE(u"#PCDATA", [this] { return IsTextToken(); }, act(&TKLXHTMLParser::HandleText));
  // A document may repeat its parts (a second DOCTYPE, content after the
  // end of the body or of the document): each is read where it stands. Had
  // a part to come at most once, a second one would fail the whole
  // document, and it would be read again from each of its tokens, hiding or
  // losing what came before.
  entity(u"HTML_DOCUMENT", u"!DOCTYPE* HTML*");
  empty(u"!DOCTYPE", hidden, skip);
  element(u"HTML", false, false, u"%html.content", nullptr, nullptr, none, skip);
  entity(u"%html.content", u"HEAD* BODY*");
  // A head holds its items in any order and need not have a title: one
  // without would not be a head, and its style sheet would be read as text
  // of the body.
  element(u"HEAD", false, false, u"(%head.misc | TITLE | BASE)+",
          Tags({kBlockTags, kInlineTags, {u"/BODY", u"/HTML", u"BODY", u"DEL", u"HTML", u"INS"}}), nullptr, none,
          act(&TKLXHTMLParser::HeadException));
  element(u"TITLE", true, true, textStar, nullptr, Tags({u"SCRIPT", u"STYLE", u"META", u"LINK", u"OBJECT"}),
          hidden, keep);
  empty(u"BASE", hidden, skip);
  entity(u"%head.misc", u"SCRIPT | STYLE | META | LINK | OBJECT");
  element(u"SCRIPT", true, true, textStar, nullptr, nullptr, hidden, keep);
  element(u"STYLE", true, true, textStar, nullptr, nullptr, hidden, keep);
  empty(u"META", hidden, skip);
  empty(u"LINK", hidden, skip);
  element(u"OBJECT", true, true, u"(PARAM | %flow)*", nullptr, nullptr, hidden, keep);
  element(u"BODY", false, false, u"(%block | SCRIPT | STYLE | INS | DEL)+", Tags({u"/HTML", u"HTML"}), nullptr, none,
          insertP);
  entity(u"%block",
         u"P | LI | %heading | %list | PRE | DL | DIV | NOSCRIPT | BLOCKQUOTE | REPEAT | FORM | HR | TABLE | TREE | "
         u"FIELDSET | ADDRESS");
  entity(u"%flow", u"%block | %inline");
  entity(u"%inline", u"#PCDATA | %fontstyle | %phrase | %special | %formctrl | CENTER");
  element(u"INS", true, true, flowStar, nullptr, nullptr, none, keep);
  element(u"DEL", true, true, flowStar, nullptr, nullptr, none, keep);
  element(u"P", true, false, inlineStar, Tags({kBlockTags, kParagraphEnds}), nullptr,
          own([this](auto& p, auto s) { ParagraphAction(p, s); }), keep);
  // A list item holds blocks too (the paragraphs and lists of a manual's
  // items); it ends at the next item or where its list ends.
  element(u"LI", true, false,
          u"(%inline | P | %heading | %list | PRE | DL | DIV | NOSCRIPT | BLOCKQUOTE | FORM | HR | TABLE | "
          u"FIELDSET | ADDRESS)*",
          Tags({kParagraphEnds}), nullptr,
          own([this](auto& p, auto s) { ListItemAction(p, s); }), keep);
  entity(u"%heading", u"H1 | H2 | H3 | H4 | H5 | H6");
  const char16_t* headings[] = {u"H1", u"H2", u"H3", u"H4", u"H5", u"H6"};
  for (Integer level = 1; level <= 6; ++level)
    element(headings[level - 1], true, true, inlineStar, nullptr, nullptr, heading(level), keep);
  entity(u"%list", u"UL | OL");
  element(u"UL", true, true, u"(LI | PLAIN)*", nullptr, nullptr,
          own([this](auto& p, auto s) { ListAction(p, s, ltUnordered); }), keep);
  element(u"OL", true, true, u"(LI | PLAIN)*", nullptr, nullptr,
          own([this](auto& p, auto s) { ListAction(p, s, ltOrdered); }), keep);
  element(u"PRE", true, true, u"%inline*", nullptr, Tags({u"IMG", u"OBJECT", u"BIG", u"SMALL", u"SUB", u"SUP"}),
          own([this](auto& p, auto s) { ParagraphAction(p, s); }), keep);
  element(u"NOSCRIPT", true, true, u"(%block)+", nullptr, nullptr, hidden, keep);
  empty(u"HR", own([this](auto& p, auto s) { HRAction(p, s); }), skip);
  entity(u"%fontstyle",
         u"TT | I | B | U | S | STRIKE | BIG | SUNKEN | RAISED | PCOLOR | FONT | BASEFONT | CLOSEBASEFONT | SMALL");
  const TKLXParseAction courier = own([this](auto& p, auto s) { FontFaceAction(p, s); });
  element(u"TT", true, true, flowStar, nullptr, nullptr, courier, skip);
  element(u"I", true, true, flowStar, nullptr, nullptr, writeStyle(fsItalic), skip);
  element(u"B", true, true, flowStar, nullptr, nullptr, writeStyle(fsBold), skip);
  element(u"U", true, true, flowStar, nullptr, nullptr, writeStyle(fsUnderline), skip);
  element(u"S", true, true, flowStar, nullptr, nullptr, writeStyle(fsStrikeOut), skip);
  element(u"STRIKE", true, true, flowStar, nullptr, nullptr, writeStyle(fsStrikeOut), skip);
  element(u"BIG", true, true, flowStar, nullptr, nullptr, own([this](auto& p, auto s) { SizeStepAction(p, s, 1); }),
          skip);
  element(u"SMALL", true, true, flowStar, nullptr, nullptr,
          own([this](auto& p, auto s) { SizeStepAction(p, s, -1); }), skip);
  element(u"SUNKEN", true, true, flowStar, nullptr, nullptr,
          own([this](auto& p, auto s) { Text3DAction(p, s, tsSunken); }), skip);
  element(u"RAISED", true, true, flowStar, nullptr, nullptr,
          own([this](auto& p, auto s) { Text3DAction(p, s, tsRaised); }), skip);
  element(u"PCOLOR", true, true, flowStar, nullptr, nullptr, own([this](auto& p, auto s) { PColorAction(p, s); }),
          skip);
  element(u"FONT", true, true, flowStar, nullptr, nullptr, own([this](auto& p, auto s) { FontAction(p, s); }), skip);
  empty(u"BASEFONT", own([this](auto& p, auto s) { BaseFontAction(p, s); }), skip);
  empty(u"CLOSEBASEFONT", own([this](auto& p, auto s) { CloseBaseFontAction(p, s); }), skip);
  entity(u"%phrase", u"EM | STRONG | DFN | CODE | SAMP | KBD | VAR | CITE | ABBR | ACRONYM");
  element(u"EM", true, true, inlineStar, nullptr, nullptr, addStyle({fsItalic}), keep);
  element(u"STRONG", true, true, inlineStar, nullptr, nullptr, addStyle({fsBold}), keep);
  element(u"DFN", true, true, inlineStar, nullptr, nullptr, addStyle({fsItalic}), keep);
  element(u"CODE", true, true, inlineStar, nullptr, nullptr, courier, keep);
  element(u"SAMP", true, true, inlineStar, nullptr, nullptr, courier, keep);
  element(u"KBD", true, true, inlineStar, nullptr, nullptr, courier, keep);
  element(u"VAR", true, true, inlineStar, nullptr, nullptr, addStyle({fsBold, fsItalic}), keep);
  element(u"CITE", true, true, inlineStar, nullptr, nullptr, addStyle({fsBold, fsItalic}), keep);
  element(u"ABBR", true, true, inlineStar, nullptr, nullptr, addStyle({fsBold}), keep);
  element(u"ACRONYM", true, true, inlineStar, nullptr, nullptr, addStyle({fsBold}), keep);
  element(u"ADDRESS", true, true, inlineStar, nullptr, nullptr, none, keep);
  // A quotation holds text as well as blocks, as documents write it.
  element(u"BLOCKQUOTE", true, true, u"(%flow | SCRIPT)+", nullptr, nullptr,
          own([this](auto& p, auto s) { BlockQuoteAction(p, s); }), keep);
  empty(u"PARAM", hidden, skip);
  element(u"DL", true, true, u"(DT | DD)+", nullptr, nullptr, none, keep);
  element(u"DT", true, false, inlineStar, Tags({u"DD", u"DL", u"DT"}), nullptr,
          own([this](auto& p, auto s) { ParagraphAction(p, s); }), skip);
  element(u"DD", true, false, flowStar, Tags({u"DD", u"DL", u"DT"}), nullptr, none, skip);
  element(u"DIV", true, true, flowStar, nullptr, nullptr, none, keep);
  element(u"CENTER", true, true, flowStar, nullptr, nullptr, none, keep);
  empty(u"IMG", own([this](auto& p, auto s) { ImageAction(p, s); }), skip);
  element(u"SUB", true, true, inlineStar, nullptr, nullptr,
          own([this](auto& p, auto s) { SubscriptAction(p, s, tssSubscript); }), keep);
  element(u"SUP", true, true, inlineStar, nullptr, nullptr,
          own([this](auto& p, auto s) { SubscriptAction(p, s, tssSuperscript); }), keep);
  // A style sheet in the body is hidden as one in the head is.
  entity(u"%special", u"A | IMG | CONTROL | OBJECT | BR | SCRIPT | STYLE | MAP | Q | SUB | SUP | SPAN | BDO");
  element(u"A", true, true, flowStar, nullptr, nullptr, own([this](auto& p, auto s) { LinkAction(p, s); }), keep);
  empty(u"BR", own([this](auto& p, auto s) { BRAction(p, s); }), skip);
  element(u"BDO", true, true, inlineStar, nullptr, nullptr, none, keep);
  element(u"SPAN", true, true, inlineStar, nullptr, nullptr, none, keep);
  element(u"Q", true, true, inlineStar, nullptr, nullptr, none, keep);
  element(u"MAP", true, true, u"%block+ | AREA+", nullptr, nullptr, hidden, keep);
  empty(u"AREA", hidden, skip);
  // A form holds text and inline elements as well as blocks, as pages
  // write it (a label or a sentence beside its fields).
  element(u"FORM", true, true, u"(%flow | AREA)*", nullptr, Tags({u"FORM"}), none, keep);
  entity(u"%formctrl", u"INPUT | SELECT | TEXTAREA | LABEL | BUTTON");
  empty(u"INPUT", own([this](auto& p, auto s) { InputAction(p, s); }), skip);
  element(u"TEXTAREA", true, true, textStar, nullptr, nullptr, hidden, keep);
  element(u"LABEL", true, true, inlineStar, nullptr, Tags({u"LABEL"}), none, keep);
  element(u"BUTTON", true, true, u"%flow*", nullptr,
          Tags({u"A", u"FORM", u"FIELDSET", u"INPUT", u"SELECT", u"TEXTAREA", u"LABEL", u"BUTTON"}), hidden, keep);
  element(u"SELECT", true, true, u"(OPTGROUP | OPTION)+", nullptr, nullptr, hidden, keep);
  element(u"OPTGROUP", true, true, u"(OPTION)+", nullptr, nullptr, hidden, keep);
  element(u"OPTION", true, false, u"#PCDATA", Tags({u"OPTGROUP", u"OPTION"}), nullptr, hidden, skip);
  element(u"FIELDSET", true, true, u"#PCDATA LEGEND %flow*", nullptr, nullptr, hidden, keep);
  element(u"TABLE", true, true, u"(CAPTION? (COL* | COLGROUP*) THEAD? TFOOT? TBODY+)*", nullptr, nullptr,
          own([this](auto& p, auto s) { TableAction(p, s); }), keep);
  element(u"CAPTION", true, true, inlineStar, nullptr, nullptr, hidden, skip);
  element(u"THEAD", true, false, u"(TR)+", Tags({u"TABLE", u"TBODY", u"TFOOT", u"TR"}), nullptr, none, skip);
  element(u"TFOOT", true, false, u"(TR)+", Tags({u"TABLE", u"TBODY", u"TR"}), nullptr, none, skip);
  element(u"TBODY", false, false, u"(TR)+", Tags({u"/TABLE"}), nullptr, none, skip);
  element(u"COLGROUP", true, false, u"(COL)*", Tags({u"TABLE", u"TBODY", u"TFOOT", u"TR"}), nullptr, hidden, skip);
  empty(u"COL", hidden, skip);
  element(u"TR", true, false, u"(TD | TH)*",
          Tags({u"/TABLE", u"/TBODY", u"/TFOOT", u"/THEAD", u"TBODY", u"TFOOT", u"THEAD", u"TR"}), nullptr,
          own([this](auto& p, auto s) { RowAction(p, s); }), keep);
  const TKLXParseAction cell = own([this](auto& p, auto s) { CellAction(p, s); });
  for (const char16_t* name : {u"TH", u"TD"})
    element(name, true, false, u"(PLAIN | %flow)*",
            Tags({u"/TABLE", u"/TBODY", u"/TFOOT", u"/THEAD", u"/TR", u"TBODY", u"TD", u"TFOOT", u"TH", u"THEAD",
                  u"TR"}),
            nullptr, cell, keep);
  empty(u"CONTROL", own([this](auto& p, auto s) { ControlAction(p, s); }), skip);
  element(u"TREE", true, true, u"(ITEM)*", nullptr, nullptr,
          own([this](auto& p, auto s) { TreeAction(p, s, true); }), skip);
  element(u"ITEM", true, true, u"(PLAIN | %flow)* ITEM*", nullptr, nullptr,
          own([this](auto& p, auto s) { TreeAction(p, s, false); }), skip);
  element(u"REPEAT", true, true, u"(PLAIN | %flow)+", nullptr, nullptr,
          own([this](auto& p, auto s) { RepeatAction(p, s); }), skip);
  element(u"LEGEND", true, true, inlineStar, nullptr, nullptr, hidden, keep);
  element(u"PLAIN", false, false, u"(%inline)+", Tags({kBlockTags, kPlainEnds}), nullptr,
          own([this](auto& p, auto s) { PlainAction(p, s); }), skip);
}

