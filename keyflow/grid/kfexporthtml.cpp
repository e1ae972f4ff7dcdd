// The HTML export. The texts of the table's markup are fixed, letter case
// and blanks included, since other programs compare exports made before.
#include "keyflow/grid/kfexporthtml.h"

#include <cmath>
#include <memory>

#include "keyflow/common/KFStrings.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

namespace {

// Turns a grid export into one HTML table, appended piece by piece to a single text. Header opens
// the document and the table and writes the column titles and the footer, Row adds one table row
// per record, and Trailer closes what Header opened, so the pieces must come in that order. The
// run state supplies the options, the exported columns and the record number, and it routes the
// grid's colour events. Values are escaped before any markup is put around them. Control settings,
// the row style and the cell font are kept in the builder between rows.
const String kCRLF = u"\r\n";
const String kNbsp = u"&nbsp;";
const String kBreak = u"<BR>";
constexpr int kTwipsPerInch = 1440;

// Any alignment other than right or centre, unexpected values included, comes out as left.
const char16_t* AlignmentWord(TAlignment Alignment) {
  switch (Alignment) {
    case taRightJustify: return u"right";
    case taCenter: return u"center";
    default: return u"left";
  }
}

// The value carries no quotes; six hexadecimal digits need none. The caller supplies the blank in
// front.
String BgColor(TColor Color) { return u"BGCOLOR=#" + kfColorToHex(Color); }

// Compares just the three properties kfHTMLStyleAttr writes. Bold, italic and the like are left
// out because they travel as tags around the text, so a font that differs only in them needs no
// STYLE attribute of its own.
bool SameLook(TFont* A, TFont* B) {
  return A->GetName() == B->GetName() && A->GetSize() == B->GetSize() && A->GetColor() == B->GetColor();
}

// Only the pair CR LF becomes a break; a lone CR or LF stays as it is.
String ReplaceCRLF(const String& Text) { return StringReplace(Text, u"\r\n", kBreak, TReplaceFlags{rfReplaceAll}); }

// The white space of a value as character references, each character as it
// is: a carriage return, a line feed and a tab, and a blank at either end or
// beside another (which a reader would fold into one or drop). Spreadsheets
// that open the table keep breaks inside the cell, where a <BR> starts a new
// row in some of them and a raw break or tab is only a blank. Such a cell
// keeps its white space (kWhiteSpaceKeptStyle), so that browsers show it too.
const String kCarriageReturnReference = u"&#13;";
const String kLineFeedReference = u"&#10;";
const String kTabReference = u"&#9;";
const String kBlankReference = u"&#32;";
// Starts with a blank so that it can be appended directly after "<TD".
const String kWhiteSpaceKeptStyle = u" STYLE=\"white-space:pre\"";

// Expects text that is already escaped: run the other way round, kfMarkupEscape would turn the "&"
// of each reference into "&amp;". Example: " a  b" gives "&#32;a&#32;&#32;b", while the single
// blank in "a b" stays plain.
String WhiteSpaceAsReferences(const String& Text) {
  const std::size_t n = Text.size();
  // The tests for the first and last position come first, so the neighbours are read only where
  // they exist. Only a neighbouring blank counts; a blank between a letter and a tab stays plain.
  auto blankKept = [&](std::size_t i) {
    return i == 0 || i + 1 == n || Text[i - 1] == u' ' || Text[i + 1] == u' ';
  };
  String out;
  out.reserve(n + 8);
  for (std::size_t i = 0; i < n; ++i) {
    switch (Text[i]) {
      case u'\r': out += kCarriageReturnReference; break;
      case u'\n': out += kLineFeedReference; break;
      case u'\t': out += kTabReference; break;
      case u' ': out += blankKept(i) ? kBlankReference : String(u" "); break;
      default: out += Text[i];
    }
  }
  return out;
}

// A value that itself holds the characters "&#10;" does not match, since escaping has already made
// it "&amp;#10;". A match therefore means that a reference was written for real white space.
bool KeepsWhiteSpace(const String& Content) {
  for (const String* reference : {&kCarriageReturnReference, &kLineFeedReference, &kTabReference, &kBlankReference})
    if (Content.find(*reference) != String::npos) return true;
  return false;
}

// Appends a cell's value as CellContent writes it with neither a control nor
// a link: markup characters escaped and white space as character references
// (WhiteSpaceAsReferences over kfMarkupEscape), in one pass. True when a
// reference to white space was written, so that the cell keeps it.
bool AppendEscapedValue(String& Out, const String& Text) {
  const std::size_t n = Text.size();
  bool kept = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Char c = Text[i];
    switch (c) {
      case u'&': Out += u"&amp;"; break;
      case u'<': Out += u"&lt;"; break;
      case u'>': Out += u"&gt;"; break;
      case u'"': Out += u"&quot;"; break;
      case u'\r': Out += kCarriageReturnReference; kept = true; break;
      case u'\n': Out += kLineFeedReference; kept = true; break;
      case u'\t': Out += kTabReference; kept = true; break;
      case u' ':
        // The neighbours are looked up in the raw Text, not in Out. This must stay the same test
        // as blankKept in WhiteSpaceAsReferences, or a cell would change its text when
        // esoAddControls is switched on.
        if (i == 0 || i + 1 == n || Text[i - 1] == u' ' || Text[i + 1] == u' ') {
          Out += kBlankReference;
          kept = true;
        } else {
          Out += c;
        }
        break;
      default: Out += c;
    }
  }
  return kept;
}

// Appends Text inside the tags of the font's styles, as kfHTMLWrapFontStyle.
void AppendWrappedInFontStyle(String& Out, const String& Text, TFontStyles Style) {
  // Opens from the outside in and closes in reverse, which gives the nesting kfHTMLWrapFontStyle
  // builds from the inside out: bold and italic "x" is "<B><I>x</I></B>" from both. A change of
  // order has to be made in both.
  if (Style.Contains(fsStrikeOut)) Out += u"<STRIKE>";
  if (Style.Contains(fsUnderline)) Out += u"<U>";
  if (Style.Contains(fsBold)) Out += u"<B>";
  if (Style.Contains(fsItalic)) Out += u"<I>";
  Out += Text;
  if (Style.Contains(fsItalic)) Out += u"</I>";
  if (Style.Contains(fsBold)) Out += u"</B>";
  if (Style.Contains(fsUnderline)) Out += u"</U>";
  if (Style.Contains(fsStrikeOut)) Out += u"</STRIKE>";
}

// Prefix must be given in lower case, because only Text is lowered before the comparison.
bool StartsWithText(const String& Text, const String& Prefix) {
  return Text.size() >= Prefix.size() && LowerCase(Text.substr(0, Prefix.size())) == Prefix;
}

}  // namespace

// The font name is escaped because it stands inside a double-quoted attribute. The result has no
// blank around it; callers add their own.
String kfHTMLStyleAttr(TFont* Font) {
  return u"STYLE=\"font-family: " + kfMarkupEscape(Font->GetName()) + u";font-size: " + IntToStr(Font->GetSize()) +
         u" pt;color:#" + kfColorToHex(Font->GetColor()) + u";\"";
}

String kfHTMLWrapFontStyle(const String& Text, TFont* Font) {
  const TFontStyles style = Font->GetStyle();
  String s = Text;
  if (style.Contains(fsItalic)) s = u"<I>" + s + u"</I>";
  if (style.Contains(fsBold)) s = u"<B>" + s + u"</B>";
  if (style.Contains(fsUnderline)) s = u"<U>" + s + u"</U>";
  if (style.Contains(fsStrikeOut)) s = u"<STRIKE>" + s + u"</STRIKE>";
  return s;
}

// Gives back the trimmed address when it begins with http, https or mailto in any letter case,
// else an empty text, which CellContent takes as "write no link". An ftp address, for example,
// leaves the cell as plain content.
String kfHTMLLinkAddress(const String& Display, const String& Address) {
  String address = Address;
  const std::size_t at = address.find(u'@');
  // A mail prefix is considered only when the address is also the text shown, and only with at
  // least one character before the "@".
  if (kfEqualIgnoreCase(Display, address) && at != String::npos && at > 0) {
    const std::size_t dot = address.find(u'.');
    if (dot != String::npos && dot > at && UpperCase(address).find(u"MAILTO:") == String::npos)
      address = u"MailTo:" + address;
  }
  const String trimmed = Trim(address);
  if (StartsWithText(trimmed, u"http://") || StartsWithText(trimmed, u"https://") ||
      StartsWithText(trimmed, u"mailto:"))
    return trimmed;
  return String();
}

TkfExportHTMLBuilder::TkfExportHTMLBuilder(TkfExportRun& Run) : TkfExportBuilder(Run) {}

TkfExportHTMLBuilder::~TkfExportHTMLBuilder() = default;

void TkfExportHTMLBuilder::Header(String& Out) {
  TkfCustomDBGrid* grid = FRun.Grid;
  const TkfExportOptions* options = FRun.Options;
  Out += u"<HTML>" + kCRLF + u"<HEAD>" + kCRLF;
  // A file names the encoding it is written in, first in its head where a
  // reader looks for it; text on the clipboard has none.
  if (!FRun.EncodingName.empty()) Out += u"<META charset=\"" + FRun.EncodingName + u"\">" + kCRLF;
  Out += u"<TITLE>" + kfMarkupEscape(options->GetFileName()) + u"</TITLE>" + kCRLF + u"</HEAD>" + kCRLF + u"<BODY>" +
         kCRLF;
  Out += u"<TABLE ALIGN=Center BORDER=\"" + IntToStr(options->GetHTMLBorderWidth()) +
         u"\" CELLPADDING=\"1\" CELLSPACING=\"0\"";
  Out += grid->GetBiDiMode() != bdLeftToRight ? u" dir=\"RTL\"" : u" dir=\"LTR\"";
  // A transparent grid leaves the table without a background colour.
  Out += FRun.Has(esoTransparentGrid) ? u">" : u" " + BgColor(grid->GetColor()) + u">";
  Out += kCRLF + u"<THEAD>" + kCRLF;
  if (FRun.Has(esoShowHeader) && FRun.Has(esoShowTitle)) {
    const int span = FRun.DataColCount() + (FRun.Has(esoShowRecordNo) ? 1 : 0);
    Out += u"<TR " + kfHTMLStyleAttr(grid->GetTitleFont()) + u" " + BgColor(grid->GetTitleColor()) + u">" + kCRLF;
    Out += u"<TH colspan=\"" + IntToStr(span) + u"\" scope=\"colgroup\">" + kfMarkupEscape(options->GetTitleName()) +
           u"</TH>" + kCRLF + u"</TR>" + kCRLF;
  }
  if (FRun.Has(esoShowHeader)) {
    // The first pass tells whether it wrote a group cell. If it did, the titles below the groups
    // need a second row; if not, an empty row stands in for it, because the cells of the first row
    // span two rows.
    const bool second = TitleRow(Out, 1);
    if (second)
      TitleRow(Out, 2);
    else
      Out += u"<TR></TR>" + kCRLF;
  }
  Out += u"</THEAD>" + kCRLF;
  // The footer goes in front of the body, where HTML 4 expects TFOOT; browsers still show it below
  // the rows. It needs both the export option and a footer shown in the grid.
  if (FRun.Has(esoShowFooter) && grid->GetOptions().Contains(dgShowFooter)) Footer(Out);
  Out += u"<TBODY>" + kCRLF;
}

// Writes one of the two title rows. Pass 1 writes columns without a group over both rows and one
// cell per group; pass 2 writes only the titles of grouped columns. With columns Name, Q1 and Q2,
// the last two in group Sales, pass 1 gives Name with RowSpan 2 and Sales with ColSpan 2, and pass
// 2 gives Q1 and Q2. Returns true when a group cell was written.
bool TkfExportHTMLBuilder::TitleRow(String& Out, int Pass) {
  TkfCustomDBGrid* grid = FRun.Grid;
  TFont* titleFont = grid->GetTitleFont();
  bool grouped = false;
  Out += u"<TR " + kfHTMLStyleAttr(titleFont) + u" ALIGN=" + AlignmentWord(grid->GetTitleAlignment()) + u">" + kCRLF;
  if (Pass == 1 && FRun.Has(esoShowRecordNo))
    Out += u"<TD ALIGN=\"CENTER\" " + kfHTMLStyleAttr(titleFont) + u" SCOPE=\"col\" bgcolor=#" +
           kfColorToHex(grid->GetTitleColor()) + u" RowSpan=\"2\">" + kfHTMLWrapFontStyle(u"#", titleFont) +
           u"</TD>" + kCRLF;
  // Grid column numbers include the indicator, data column numbers do not: grid column = data
  // column + offset.
  const int offset = grid->GetIndicatorOffset();
  for (int i = 0; i < FRun.DataColCount(); ++i) {
    if (!FRun.Exported[i]) continue;
    TField* field = grid->GetFields(i);
    TkfColumn* column = grid->ColumnForDataCol(i);
    // A copy for each column, since the title event may change the font and must not touch the
    // grid's own.
    auto font = std::make_unique<TFont>();
    font->Assign(titleFont);
    TBrush brush;
    brush.SetColor(grid->GetTitleColor());
    int alignment = grid->GetTitleAlignment();
    if (FRun.Has(esoDynamicColors))
      FRun.CalcTitleAttributes(field ? field->GetFieldName() : String(), font.get(), &brush, alignment);
    const String extra = SameLook(font.get(), titleFont) ? String() : u" " + kfHTMLStyleAttr(font.get());
    const String color = kfColorToHex(brush.GetColor());
    // A "~" in a label marks a line break. It is replaced after escaping, so that the "<BR>"
    // itself is not escaped.
    const String title = kfHTMLWrapFontStyle(
        StringReplace(kfMarkupEscape(column->GetDisplayLabel()), u"~", kBreak, TReplaceFlags{rfReplaceAll}),
        font.get());
    const String group = column->GetGroupName();
    const String align = AlignmentWord(static_cast<TAlignment>(alignment));
    if (!group.empty()) {
      if (Pass == 1) {
        int first = 0, last = 0;
        // The rectangle gives the group's first and last grid column, both included.
        grid->GroupNameCellRect(i + offset, 0, first, last, false);
        int count = 0;
        // Only exported columns count towards the span. With offset 1 and a group over grid
        // columns 2 to 4, data columns 1 to 3 are checked; if column 2 is not exported, ColSpan is
        // 2.
        for (int c = first; c <= last; ++c) {
          const int dc = c - offset;
          if (dc >= 0 && dc < FRun.DataColCount() && FRun.Exported[dc]) ++count;
        }
        if (count > 0) {
          Out += u"<TD" + extra + u" SCOPE=\"col\" bgcolor=#" + color + u" ALIGN=CENTER ColSpan=\"" + IntToStr(count) +
                 u"\">" + kfHTMLWrapFontStyle(kfMarkupEscape(group), font.get()) + u"</TD>" + kCRLF;
          grouped = true;
        }
        // Jumps to the group's last column so that the group is written once. The maximum keeps
        // the loop from stepping back, and so from never ending, should the rectangle end before
        // the current column.
        i = kfMax(i, last - offset);
      } else {
        Out += u"<TD" + extra + u" ALIGN=\"" + align + u"\" SCOPE=\"col\" bgcolor=#" + color + u" >" + title +
               u"</TD>" + kCRLF;
      }
    } else if (Pass == 1) {
      Out += u"<TD" + extra + u" ALIGN=\"" + align + u"\" SCOPE=\"col\" bgcolor=#" + color + u" RowSpan=\"2\">" +
             title + u"</TD>" + kCRLF;
    }
  }
  Out += u"</TR>" + kCRLF;
  return grouped;
}

void TkfExportHTMLBuilder::Footer(String& Out) {
  TkfCustomDBGrid* grid = FRun.Grid;
  Out += u"<TFOOT " + kfHTMLStyleAttr(grid->GetTitleFont()) + u" " + BgColor(grid->GetFooterColor()) + u">" + kCRLF;
  // An empty cell below the record numbers keeps the footer values under their own columns.
  if (FRun.Has(esoShowRecordNo)) Out += u"<TD>&nbsp;</TD>" + kCRLF;
  for (int i = 0; i < FRun.DataColCount(); ++i) {
    if (!FRun.Exported[i]) continue;
    const String value = grid->ColumnForDataCol(i)->GetFooterValue();
    TField* field = grid->GetFields(i);
    if (value.empty()) {
      Out += u"<TD>&nbsp;</TD>" + kCRLF;
      continue;
    }
    // A column without a field has no alignment to ask for and is written to the left.
    Out += String(u"<TD ALIGN=") + AlignmentWord(field ? field->GetAlignment() : taLeftJustify) + u" " +
           kfHTMLStyleAttr(grid->GetFont()) + u" " + BgColor(grid->GetFooterCellColor()) + u">" +
           kfMarkupEscape(value) + u"</TD>" + kCRLF;
  }
  Out += u"</TFOOT>" + kCRLF;
}

// Builds what stands between a cell's tags: a check box, a selection list or the escaped value,
// with a link around it where one applies. A control that can't be resolved falls back to the
// value.
String TkfExportHTMLBuilder::CellContent(int DataCol, const String& ControlType, const String& Parameters) {
  TkfCustomDBGrid* grid = FRun.Grid;
  TField* field = grid->GetFields(DataCol);
  // The cell's text as it is, blanks and breaks at its end included; the
  // controls compare it as they show it.
  const String value = grid->GetFieldValue(DataCol);
  // Trailing blanks are dropped only for comparing with the checked text and the list entries; the
  // cell itself gets the full value.
  const String shown = TrimRight(value);
  String content;
  bool done = false;
  if (FRun.Has(esoAddControls)) {
    String on, off;
    const int col = DataCol + grid->GetIndicatorOffset();
    if (ControlType == u"CheckBox" && grid->IsCheckBox(col, grid->GetTitleOffset(), on, off)) {
      content = shown == on ? u"<input align=\"middle\" type=\"checkbox\" checked >"
                            : u"<INPUT ALIGN=\"middle\" TYPE=\"checkbox\" >";
      done = true;
    } else if (ControlType == u"CustomEdit") {
      // The first part of Parameters, up to ";", names the combo box. Appending a ";" makes sure
      // there is one to find. If the component found is not a TkfDBComboBox, the cast gives null
      // and the value is written as text.
      auto* combo = dynamic_cast<TkfDBComboBox*>(grid->GetComponent(kfTextBeforeChar(Parameters + u";", u';')));
      if (combo) {
        content = u"<Select Name=\"kfCombo" + IntToStr(FRun.RecordNo) + u"\">" + kCRLF;
        TStrings* items = combo->GetItems();
        for (int k = 0; k < items->GetCount(); ++k) {
          String display = items->Get(k), item = display;
          // A mapped list keeps the shown text and the stored value in one entry, parted by a tab:
          // "Red", tab, "R" becomes an option that shows Red and has the value R. Without a map
          // both are the whole entry.
          if (combo->GetMapList()) {
            display = kfTextBeforeChar(item + u"\t", u'\t');
            item = kfTextAfterChar(items->Get(k), u'\t');
          }
          content += u"<Option Value=\"" + kfMarkupEscape(item) + u"\"" +
                     (kfEqualIgnoreCase(shown, display) ? u" selected" : u"") + u">" + kfMarkupEscape(display) +
                     kCRLF;
        }
        content += u"</Select>" + kCRLF;
        done = true;
      }
    }
  }
  // An empty value gets a non-breaking space, put in unescaped because it is markup already.
  if (!done) content = value.empty() ? kNbsp : WhiteSpaceAsReferences(kfMarkupEscape(value));
  if (ControlType == u"URL-Link" && FRun.Has(esoEmbedURL) && field) {
    String display, address;
    grid->GetURLLink(field->GetAsString(), display, address);
    // The address is checked first and escaped afterwards for the attribute; an empty result
    // leaves the content without a link.
    const String link = kfHTMLLinkAddress(display, address);
    if (!link.empty()) content = u"<A href=\"" + kfMarkupEscape(link) + u"\">" + content + u"</A>";
  }
  return ReplaceCRLF(content);
}

// Scales a pixel width so that all exported columns together fill the requested output width. With
// 14400 twips, a WidthSum of 1920 and 96 pixels per inch, the columns take 20 inches or 28800
// twips, so the factor is 0.5 and a width of 100 becomes 50. Fractions are cut off.
int TkfExportHTMLBuilder::ColumnWidthFactorApplied(int Width) const {
  const int twips = FRun.Options->GetOutputWidthinTwips();
  // Zero twips means no scaling. The test of WidthSum also prevents a division by zero.
  if (twips == 0 || FRun.WidthSum <= 0) return Width;
  const double inches = static_cast<double>(FRun.WidthSum) / Screen->GetPixelsPerInch();
  return static_cast<int>(std::trunc(twips / (inches * kTwipsPerInch) * Width));
}

void TkfExportHTMLBuilder::Row(String& Out) {
  TkfCustomDBGrid* grid = FRun.Grid;
  TFont* gridFont = grid->GetFont();
  // The grid font's style, made again only when the font changes.
  if (FRowStyleName != gridFont->GetName() || FRowStyleSize != gridFont->GetSize() ||
      FRowStyleColor != gridFont->GetColor() || FRowStyle.empty()) {
    FRowStyle = kfHTMLStyleAttr(gridFont);
    FRowStyleName = gridFont->GetName();
    FRowStyleSize = gridFont->GetSize();
    FRowStyleColor = gridFont->GetColor();
  }
  Out += u"<TR VALIGN=\"TOP\" ";
  Out += FRowStyle;
  Out += u">";
  Out += kCRLF;
  if (FRun.Has(esoShowRecordNo))
    Out += u"<TD WIDTH=\"0*\" NOWRAP ALIGN=\"right\" scope=\"row\" " + kfHTMLStyleAttr(grid->GetTitleFont()) + u" " +
           BgColor(grid->GetTitleColor()) + u">" + IntToStr(FRun.RecordNo) + u"</TD>" + kCRLF;
  const int offset = grid->GetIndicatorOffset();
  // Asked once, on the first row, and used for the rest of the builder's life. Columns that are
  // not exported or have no field keep an empty type, so they match none of the control names
  // below.
  if (!FControlInfoKnown) {
    FControlInfo.resize(static_cast<std::size_t>(FRun.DataColCount()));
    for (int i = 0; i < FRun.DataColCount(); ++i)
      if (TField* field = FRun.Exported[i] ? grid->GetFields(i) : nullptr)
        grid->GetControlInfo(field->GetFieldName(), FControlInfo[i].Type, FControlInfo[i].Parameters);
    FControlInfoKnown = true;
  }
  const bool addControls = FRun.Has(esoAddControls), embedURL = FRun.Has(esoEmbedURL);
  const bool dynamicColors = FRun.Has(esoDynamicColors), bestColFit = FRun.Has(esoBestColFit);
  const TColor gridColor = grid->GetColor();
  const TColor alternate = grid->GetPaintOptions().GetAlternatingRowColor();
  // Even record numbers (2, 4, ...) take the alternating colour, provided the option is on and the
  // grid has such a colour.
  const TColor rowColor =
      FRun.Has(esoShowAlternating) && FRun.RecordNo % 2 == 0 && alternate != clNone ? alternate : gridColor;
  for (int i = 0; i < FRun.DataColCount(); ++i) {
    if (!FRun.Exported[i]) continue;
    TField* field = grid->GetFields(i);
    const TControlInfo& info = FControlInfo[i];
    const String& controlType = info.Type;
    // Without a control or a link, the value is escaped straight into the
    // content; CellContent writes the others.
    FContent.clear();
    bool keepsWhiteSpace = false;
    // With esoAddControls each column goes through CellContent, which falls back to the same
    // escaped text. Both ways must report kept white space, since the cell's opening tag depends
    // on it.
    if (addControls || (embedURL && field && controlType == u"URL-Link")) {
      FContent = CellContent(i, controlType, info.Parameters);
      keepsWhiteSpace = KeepsWhiteSpace(FContent);
    } else {
      const String value = grid->GetFieldValue(i);
      if (value.empty())
        FContent = kNbsp;
      else
        keepsWhiteSpace = AppendEscapedValue(FContent, value);
    }
    // Not wrapped either way; a value on several lines or with tabs keeps them.
    if (keepsWhiteSpace) {
      Out += u"<TD";
      Out += kWhiteSpaceKeptStyle;
    } else {
      Out += u"<TD NOWRAP";
    }
    // Check box columns get no ALIGN attribute, even when their content is written as text.
    if (controlType != u"CheckBox") {
      Out += u" ALIGN=\"";
      Out += AlignmentWord(field ? field->GetAlignment() : taLeftJustify);
      Out += u'"';
    }
    // The grid's font and the row's colour, unless the grid's colour event
    // changes them for this cell.
    TFont* font = gridFont;
    TColor color = rowColor;
    if (dynamicColors) {
      if (!FCellFont) FCellFont = std::make_unique<TFont>();
      // One font object serves the cells of all rows. Assigning the grid's font again for each
      // cell removes what the event changed for the cell before.
      FCellFont->Assign(gridFont);
      font = FCellFont.get();
      TBrush brush;
      brush.SetColor(rowColor);
      FRun.CalcCellColors(field, font, &brush);
      color = brush.GetColor();
      if (!SameLook(font, gridFont)) Out += u" " + kfHTMLStyleAttr(font);
    }
    // The colour is written only where it differs from the grid's, which keeps ordinary cells
    // short.
    if (color != gridColor) Out += u" " + BgColor(color);
    const int width = grid->GetColWidths(i + offset);
    const bool wide =
        bestColFit && (controlType == u"RichEdit" || (dynamic_cast<TMemoField*>(field) && FRun.Hooks.MemoGridShow));
    // Without esoBestColFit the width is the scaled pixel width. With it, rich text columns and
    // memo columns shown in the grid keep their pixel width, and the others get "0*", which asks
    // for the least width the content needs.
    Out += u" WIDTH=\"";
    if (!bestColFit)
      Out += IntToStr(ColumnWidthFactorApplied(width));
    else if (wide)
      Out += IntToStr(width);
    else
      Out += u"0*";
    Out += u"\" SCOPE=\"row\">";
    // The styles come from the cell's font, so bold set by the colour event shows up here although
    // SameLook ignores it.
    AppendWrappedInFontStyle(Out, FContent, font->GetStyle());
    Out += u"</TD>";
    Out += kCRLF;
  }
  Out += u"</TR>";
  Out += kCRLF;
}

void TkfExportHTMLBuilder::NoRecordsRow(String& Out) {
  // The record number column, when exported, adds one to the span, as in the title row of Header.
  const int span = FRun.DataColCount() + (FRun.Has(esoShowRecordNo) ? 1 : 0);
  Out += u"<TR BGCOLOR=#" + kfColorToHex(FRun.Grid->GetTitleColor()) + u"><TH colspan=" + IntToStr(span) +
         u" scope=colgroup>No Records Selected</TH></TR>" + kCRLF;
}

// Closes the body, table and document that Header left open, in reverse order; it is needed even
// when no row was written.
void TkfExportHTMLBuilder::Trailer(String& Out) {
  Out += u"</TBODY>" + kCRLF + u"</TABLE>" + kCRLF + u"</BODY>" + kCRLF + u"</HTML>" + kCRLF;
}
