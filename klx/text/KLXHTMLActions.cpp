// The element actions of the HTML grammar. Container actions make a node at
// their opening stage and let the element's content go into it, and take it
// out again when the element fails or is undone; style actions open style
// areas and close them; leaf actions add one node.
#include <algorithm>

#include "klx/text/KLXEmbdControl.h"
#include "klx/text/KLXHTMLParser.h"
#include "klx/text/KLXTextTable.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

// Font sizes of the headings H1 to H6.
constexpr Integer kHeadingSizes[] = {24, 18, 16, 14, 12, 10};
constexpr const char16_t* kMonospaceFace = u"Courier";
constexpr const char16_t* kDefaultBaseColor = u"Black";

// Stages at which a style action closes what it opened. esRollBack is not among them, so undoing
// an element leaves the style areas alone; an action that opens areas must close the same ones
// here, or the later text keeps its style.
bool Closes(TKLXEntryStage aStage) { return aStage == esCloseTag || aStage == esElementFail; }

// Stages at which a container action takes its node out again. esCloseTag is not among them: a
// container that closes normally keeps its node in the tree.
bool Removes(TKLXEntryStage aStage) { return aStage == esElementFail || aStage == esRollBack; }

// Without a comma find gives npos and substr returns the whole text. "Arial,Helvetica" gives
// "Arial"; blanks are not trimmed, and a leading comma gives an empty face.
String BeforeComma(const String& s) { return s.substr(0, s.find(u',')); }

// The clamp has to come before the cast: 300 becomes 255 and -5 becomes 0, where a bare cast to
// BYTE would wrap 300 round to 44.
BYTE ToDepth(Integer aValue) { return static_cast<BYTE>(std::clamp<Integer>(aValue, 0, 255)); }

// The HTML size (1 to 7) nearest below a point size.
Integer HtmlSizeIndex(const String& aPoints) {
  // Text that is no whole number counts as the first size of the table.
  const Integer points = StrToIntDef(aPoints, HtmlFontSizes[0]);
  // The result counts from 1, and a size below every entry still gives 1, so callers subtract 1
  // before indexing HtmlFontSizes.
  Integer index = 1;
  // The loop does not stop at the first hit: the last entry not above the size wins, which is the
  // nearest one only while HtmlFontSizes is in ascending order.
  for (size_t i = 0; i < HtmlFontSizes.size(); ++i)
    if (HtmlFontSizes[i] <= points) index = static_cast<Integer>(i) + 1;
  return index;
}

}  // namespace

// Makes aNode the current node through the reference, so that what follows is added to it. Callers
// build the node from aParsedText in the same call; the arguments are evaluated before the body
// runs, so the constructor still gets the enclosing node. With no current node, aNode is attached
// to nothing here and simply becomes the current one.
void TKLXHTMLParser::OpenContainer(TKLXParsedTextList*& aParsedText, TKLXParsedTextList* aNode) {
  if (aParsedText) aParsedText->AddSubitem(aNode);
  aParsedText = aNode;
}

// ---- containers ----

void TKLXHTMLParser::ParagraphAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  if (aStage == esOpenTag)
    OpenContainer(aParsedText, new TKLXParagraph(aParsedText, RawAttr(u"ALIGN")));
  else if (Removes(aStage))
    DiscardNode(aParsedText);
}

// aLevel must be 1 to 6, as it indexes kHeadingSizes unchecked: level 1 gives 24, level 3 gives
// 16. A heading is a paragraph within a font size area, so it has both a style and a node to undo.
void TKLXHTMLParser::HeadingAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage, Integer aLevel) {
  if (aStage == esOpenTag) {
    FStyle.OpenFontSizeArea(IntToStr(kHeadingSizes[aLevel - 1]));
    OpenContainer(aParsedText, new TKLXParagraph(aParsedText, RawAttr(u"ALIGN")));
    return;
  }
  // Two separate tests, because esElementFail needs both steps. esCloseTag only closes the area
  // and keeps the paragraph, while esRollBack only discards the paragraph.
  if (Closes(aStage)) FStyle.CloseFontSizeArea();
  if (Removes(aStage)) DiscardNode(aParsedText);
}

void TKLXHTMLParser::ListAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage, TKLXListType aType) {
  if (aStage == esOpenTag)
    OpenContainer(aParsedText, new TKLXParseList(aParsedText, aType));
  else if (Removes(aStage))
    DiscardNode(aParsedText);
}

void TKLXHTMLParser::ListItemAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  if (aStage == esOpenTag) {
    // An item met outside a list gets a list of its own; the cast also gives nil when there is no
    // current node. When the current node is already a list, the item joins it.
    if (!dynamic_cast<TKLXParseList*>(aParsedText)) OpenContainer(aParsedText, new TKLXParseList(aParsedText));
    // Each call moves aParsedText one level down, so the order builds list, item, paragraph, and
    // the item's content lands in the paragraph.
    OpenContainer(aParsedText, new TKLXParseListItem(aParsedText));
    OpenContainer(aParsedText, new TKLXParagraph(aParsedText, String()));
  } else if (Removes(aStage)) {
    DiscardNode(aParsedText);  // the paragraph; the item and list stay
  }
}

void TKLXHTMLParser::BlockQuoteAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  if (aStage == esOpenTag)
    OpenContainer(aParsedText, new TKLXParagraph(aParsedText, String()));
  else if (Removes(aStage))
    DiscardNode(aParsedText);
}

void TKLXHTMLParser::TableAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  if (aStage == esOpenTag) {
    auto* table = new TKLXTable(aParsedText);
    OpenContainer(aParsedText, table);
    String v;
    if (GetAttrValue(u"BGCOLOR", v)) table->BgColor = ColorFromText(v);
    // The table's present value is passed as the default, so a missing attribute leaves what the
    // constructor set.
    table->Cellspacing = IntAttr(u"CELLSPACING", table->Cellspacing);
    table->Border = IntAttr(u"BORDER", table->Border);
    if (GetAttrValue(u"CELLPADDING", v)) table->Cellpadding = ParseLength(v);
    if (GetAttrValue(u"WIDTH", v)) TryParseLength(v, table->Width);
    if (GetAttrValue(u"ALIGN", v)) table->Align = TextToParaAlign(v);
    if (GetAttrValue(u"VALIGN", v)) table->VAlign = TextToVAlign(v);
    // Limits negative widths only: -250 becomes -100, while 300 stays as it is.
    table->Width = std::max<Integer>(table->Width, -100);
  } else if (aStage == esCloseTag) {
    // Prepare waits for the closing stage, when the content has been read; a table that fails is
    // discarded without it. The cast skips the call when the current node is no table.
    if (auto* table = dynamic_cast<TKLXTable*>(aParsedText)) table->Prepare();
  } else if (Removes(aStage)) {
    DiscardNode(aParsedText);
  }
}

void TKLXHTMLParser::RowAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  // HEIGHT and VALIGN are kept on the row because CellAction reads them from there as defaults for
  // its cells.
  if (aStage == esOpenTag) {
    auto* row = new TKLXTableRow(aParsedText);
    OpenContainer(aParsedText, row);
    String v;
    if (GetAttrValue(u"HEIGHT", v)) TryParseLength(v, row->Height);
    if (GetAttrValue(u"VALIGN", v)) row->VAlign = TextToVAlign(v);
  } else if (Removes(aStage)) {
    DiscardNode(aParsedText);
  }
}

// TH reads its attributes as TD does, so that header cells span and align.
void TKLXHTMLParser::CellAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  if (aStage == esOpenTag) {
    Integer height = 0;
    TKLXVAlign valign = vaTop;
    // The row must be asked before OpenContainer below, which makes the cell the current node. A
    // cell whose current node is no row keeps height 0 and top alignment.
    if (auto* row = dynamic_cast<TKLXTableRow*>(aParsedText)) {
      height = row->Height;
      valign = row->VAlign;
    }
    auto* cell = new TKLXHTMLCell(aParsedText);
    OpenContainer(aParsedText, cell);
    String v;
    if (GetAttrValue(u"BGCOLOR", v)) cell->SetBgColor(ColorFromText(v));
    Integer width = cell->GetWidth();
    // The width is set only when the attribute is there and parses; otherwise the cell keeps its
    // own.
    if (GetAttrValue(u"WIDTH", v) && TryParseLength(v, width)) cell->SetWidth(width);
    if (GetAttrValue(u"ALIGN", v)) cell->SetAlign(TextToParaAlign(v));
    // The cell's own VALIGN wins over the row's.
    cell->SetVAlign(GetAttrValue(u"VALIGN", v) ? TextToVAlign(v) : valign);
    if (GetAttrValue(u"HEIGHT", v)) TryParseLength(v, height);
    // Set even without a HEIGHT attribute, to hand down the row's value: in a row of height 40, a
    // cell that names none gets 40.
    cell->SetHeight(height);
    if (GetAttrValue(u"ROWSPAN", v)) cell->SetRowspan(ParseLength(v));
    if (GetAttrValue(u"COLSPAN", v)) cell->SetColspan(ParseLength(v));
  } else if (Removes(aStage)) {
    DiscardNode(aParsedText);
  }
}

void TKLXHTMLParser::TreeAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage, bool aRoot) {
  if (aStage == esOpenTag)
    OpenContainer(aParsedText, new TKLXTree(aParsedText, aRoot));
  else if (Removes(aStage))
    DiscardNode(aParsedText);
}

void TKLXHTMLParser::RepeatAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  if (aStage == esOpenTag)
    OpenContainer(aParsedText, new TKLXRepeat(aParsedText, RawAttr(u"COUNT"), FRepeatEvent));
  else if (Removes(aStage))
    DiscardNode(aParsedText);
}

// Works on the content stages instead of the tag stages: the opening tag alone makes no node, and
// a cancelled attempt takes back just the paragraph its own esData stage opened.
void TKLXHTMLParser::PlainAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  // Each content attempt gathers its run into a paragraph of its own. When
  // the element is undone, the node it holds is the enclosing cell, item or
  // block, which that element's own action removes: nothing to do here.
  if (aStage == esData)
    OpenContainer(aParsedText, new TKLXParagraph(aParsedText, String()));
  else if (aStage == esDataCancel)
    DiscardNode(aParsedText);
}

// ---- styles ----

void TKLXHTMLParser::FontFaceAction(TKLXParsedTextList*&, TKLXEntryStage aStage) {
  if (aStage == esOpenTag)
    FStyle.OpenFontFaceArea(kMonospaceFace);
  else if (Closes(aStage))
    FStyle.CloseFontFaceArea();
}

// BIG and SMALL step the size one HTML size up or down and keep the face.
void TKLXHTMLParser::SizeStepAction(TKLXParsedTextList*&, TKLXEntryStage aStage, Integer aStep) {
  if (aStage == esOpenTag) {
    // An empty current size means none is in force, so the step starts from the base size.
    const String current = FStyle.GetFontSize().empty() ? FStyle.GetBaseFontSize() : FStyle.GetFontSize();
    // A size between two entries is first taken down to the lower one, then stepped. The clamp
    // keeps the index within the table: BIG at size 7 stays at 7 and SMALL at 1 stays at 1.
    const Integer index = std::clamp<Integer>(HtmlSizeIndex(current) + aStep, 1, 7);
    // Opened even when the clamp left the size unchanged, so that the closing stage has an area of
    // its own to close.
    FStyle.OpenFontSizeArea(IntToStr(HtmlFontSizes[index - 1]));
  } else if (Closes(aStage)) {
    FStyle.CloseFontSizeArea();
  }
}

// The new area holds the styles in force plus aStyle, so nested style elements add up.
void TKLXHTMLParser::AddFontStyleAction(TKLXParsedTextList*&, TKLXEntryStage aStage, TFontStyles aStyle) {
  if (aStage == esOpenTag)
    FStyle.OpenFontStyleArea(FStyle.GetFontStyle() + aStyle);
  else if (Closes(aStage))
    FStyle.CloseFontStyleArea();
}

// Changes the current style set in place, without opening an area as AddFontStyleAction does.
void TKLXHTMLParser::WriteFontStyleAction(TKLXParsedTextList*&, TKLXEntryStage aStage, TFontStyle aStyle) {
  if (aStage == esOpenTag)
    FStyle.SetFontStyle(FStyle.GetFontStyle() + TFontStyles{aStyle});
  else if (Closes(aStage))
    FStyle.SetFontStyle(FStyle.GetFontStyle() - TFontStyles{aStyle});
}

void TKLXHTMLParser::SubscriptAction(TKLXParsedTextList*&, TKLXEntryStage aStage, TKLXTextSubscriptStyle aStyle) {
  if (aStage == esOpenTag)
    FStyle.OpenSubscriptStyleArea(aStyle);
  else if (Closes(aStage))
    FStyle.CloseSubscriptStyleArea();
}

void TKLXHTMLParser::LinkAction(TKLXParsedTextList*&, TKLXEntryStage aStage) {
  if (aStage == esOpenTag) {
    FStyle.OpenLinkArea();
    FStyle.OpenHREFArea(RawAttr(u"HREF"));
  } else if (Closes(aStage)) {
    FStyle.CloseLinkArea();
    FStyle.CloseHREFArea();
  }
}

// Both areas are opened whether or not the attributes are there, a missing one repeating the value
// in force. CloseLightAreas can then close both without knowing what the tag held; the two must be
// called in pairs.
void TKLXHTMLParser::OpenLightAreas() {
  String v;
  FStyle.OpenLightColorArea(GetAttrValue(u"LIGHTCOLOR", v) ? ColorFromText(v) : FStyle.GetLightColor());
  FStyle.OpenLightDepthArea(ToDepth(IntAttr(u"LIGHTDEPTH", FStyle.GetLightDepth())));
}

void TKLXHTMLParser::CloseLightAreas() {
  FStyle.CloseLightColorArea();
  FStyle.CloseLightDepthArea();
}

void TKLXHTMLParser::Text3DAction(TKLXParsedTextList*&, TKLXEntryStage aStage, TKLXTextStyle aStyle) {
  if (aStage == esOpenTag) {
    FStyle.OpenTextStyleArea(aStyle);
    OpenLightAreas();
  } else if (Closes(aStage)) {
    FStyle.CloseTextStyleArea();
    CloseLightAreas();
  }
}

void TKLXHTMLParser::PColorAction(TKLXParsedTextList*&, TKLXEntryStage aStage) {
  if (aStage == esOpenTag) {
    String v;
    // Just RAISED, in any case, gives the raised look; a missing STYLE or any other value gives
    // the sunken one.
    const bool raised = GetAttrValue(u"STYLE", v) && SameText(v, u"RAISED");
    FStyle.OpenTextStyleArea(raised ? tsPColorRaised : tsPColorSunken);
    OpenLightAreas();
    FStyle.OpenShadowColorArea(GetAttrValue(u"SHADOWCOLOR", v) ? ColorFromText(v) : FStyle.GetShadowColor());
    FStyle.OpenShadowDepthArea(ToDepth(IntAttr(u"SHADOWDEPTH", FStyle.GetShadowDepth())));
  } else if (Closes(aStage)) {
    // Closes the same five areas the opening stage opened, two of them through CloseLightAreas. An
    // area added above needs its close here.
    FStyle.CloseTextStyleArea();
    CloseLightAreas();
    FStyle.CloseShadowColorArea();
    FStyle.CloseShadowDepthArea();
  }
}

void TKLXHTMLParser::FontAction(TKLXParsedTextList*&, TKLXEntryStage aStage) {
  if (aStage == esOpenTag) {
    String v;
    // A FONT without FACE keeps the face around it, so that its end closes
    // its own area and not the one of an enclosing element.
    FStyle.OpenFontFaceArea(GetAttrValue(u"FACE", v) ? BeforeComma(v) : FStyle.GetFontFace());
    // SIZE goes before POINT-SIZE and is converted to points, while POINT-SIZE is used as written.
    // With neither, the base size applies and not the one around: within text of 24 over a base of
    // 12, the content gets 12.
    if (GetAttrValue(u"SIZE", v))
      FStyle.OpenFontSizeArea(FontSizeToPoints(v));
    else if (GetAttrValue(u"POINT-SIZE", v))
      FStyle.OpenFontSizeArea(v);
    else
      FStyle.OpenFontSizeArea(FStyle.GetBaseFontSize());
    // A missing COLOR likewise falls back to the base colour, unlike the face above.
    FStyle.OpenFontColorArea(GetAttrValue(u"COLOR", v) ? ColorFromText(v) : FStyle.GetBaseFontColor());
  } else if (Closes(aStage)) {
    FStyle.CloseFontFaceArea();
    FStyle.CloseFontSizeArea();
    FStyle.CloseFontColorArea();
  }
}

void TKLXHTMLParser::BaseFontAction(TKLXParsedTextList*&, TKLXEntryStage aStage) {
  // Acts at the opening stage alone, so the three base areas stay open after the tag until
  // CloseBaseFontAction closes them.
  if (aStage != esOpenTag) return;
  String v;
  FStyle.OpenBaseFontFaceArea(GetAttrValue(u"FACE", v) ? BeforeComma(v) : String());
  FStyle.OpenBaseFontSizeArea(GetAttrValue(u"SIZE", v) ? FontSizeToPoints(v) : IntToStr(HtmlFontSizes[0]));
  // The default is a colour name, so it takes the same way through ColorFromText as an attribute.
  FStyle.OpenBaseFontColorArea(ColorFromText(GetAttrValue(u"COLOR", v) ? v : String(kDefaultBaseColor)));
}

void TKLXHTMLParser::CloseBaseFontAction(TKLXParsedTextList*&, TKLXEntryStage aStage) {
  // The closing action also runs at an opening stage, that of the entry it is called for; its
  // three closes match the three areas of BaseFontAction.
  if (aStage != esOpenTag) return;
  FStyle.CloseBaseFontFaceArea();
  FStyle.CloseBaseFontSizeArea();
  FStyle.CloseBaseFontColorArea();
}

// ---- leaves ----

void TKLXHTMLParser::HRAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  // A leaf leaves aParsedText as it is, so what follows goes beside it and not into it. Without a
  // current node nothing is made.
  if (aStage == esOpenTag && aParsedText) aParsedText->AddSubitem(new TKLXLine(aParsedText));
}

void TKLXHTMLParser::BRAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  if (aStage == esOpenTag && aParsedText) aParsedText->AddSubitem(new TKLXLineBreak(aParsedText));
}

void TKLXHTMLParser::ImageAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  if (aStage != esOpenTag || !aParsedText) return;
  aParsedText->AddSubitem(new TKLXHTMLImage(aParsedText, RawAttr(u"SRC"), RawAttr(u"WIDTH"), RawAttr(u"HEIGHT"),
                                            RawAttr(u"IMAGEINDEX"), FImageFolder, FGraphicErrorEvent));
}

void TKLXHTMLParser::InputAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  if (aStage != esOpenTag || !aParsedText) return;
  String type, name, width, height;
  GetAttrValue(u"TYPE", type);
  GetAttrValue(u"NAME", name);
  GetAttrValue(u"WIDTH", width);
  GetAttrValue(u"HEIGHT", height);
  // The class for a missing TYPE and for any type not listed below, such as TEXT.
  String cls = u"TEdit";
  if (SameText(type, u"CHECKBOX"))
    cls = u"TCheckBox";
  else if (SameText(type, u"RADIO"))
    cls = u"TRadioButton";
  else if (SameText(type, u"SUBMIT") || SameText(type, u"RESET") || SameText(type, u"BUTTON"))
    cls = u"TButton";
  auto* node = new TKLXEmbdControl(aParsedText, cls, name, width, height, FEmbdControlCreated);
  aParsedText->AddSubitem(node);
  // Captions are given to SUBMIT and RESET alone; BUTTON makes a TButton too but gets none here.
  if (SameText(type, u"SUBMIT"))
    node->ControlCaption = u"Submit";
  else if (SameText(type, u"RESET"))
    node->ControlCaption = u"Reset";
}

void TKLXHTMLParser::ControlAction(TKLXParsedTextList*& aParsedText, TKLXEntryStage aStage) {
  if (aStage != esOpenTag || !aParsedText) return;
  String cls, name, width, height;
  // The tag names the control class itself and it is passed on as written; no default is put in,
  // unlike in InputAction.
  GetAttrValue(u"VCLCLASS", cls);
  GetAttrValue(u"NAME", name);
  GetAttrValue(u"WIDTH", width);
  GetAttrValue(u"HEIGHT", height);
  aParsedText->AddSubitem(new TKLXEmbdControl(aParsedText, cls, name, width, height, FEmbdControlCreated));
}
