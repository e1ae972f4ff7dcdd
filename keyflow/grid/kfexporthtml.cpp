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

const String kCRLF = u"\r\n";
const String kNbsp = u"&nbsp;";
const String kBreak = u"<BR>";
constexpr int kTwipsPerInch = 1440;

String AlignmentWord(TAlignment Alignment) {
  switch (Alignment) {
    case taRightJustify: return u"right";
    case taCenter: return u"center";
    default: return u"left";
  }
}

String BgColor(TColor Color) { return u"BGCOLOR=#" + kfColorToHex(Color); }

bool SameLook(TFont* A, TFont* B) {
  return A->GetName() == B->GetName() && A->GetSize() == B->GetSize() && A->GetColor() == B->GetColor();
}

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
const String kWhiteSpaceKeptStyle = u" STYLE=\"white-space:pre\"";

String WhiteSpaceAsReferences(const String& Text) {
  const std::size_t n = Text.size();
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

bool KeepsWhiteSpace(const String& Content) {
  for (const String* reference : {&kCarriageReturnReference, &kLineFeedReference, &kTabReference, &kBlankReference})
    if (Content.find(*reference) != String::npos) return true;
  return false;
}

bool StartsWithText(const String& Text, const String& Prefix) {
  return Text.size() >= Prefix.size() && LowerCase(Text.substr(0, Prefix.size())) == Prefix;
}

}  // namespace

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

String kfHTMLLinkAddress(const String& Display, const String& Address) {
  String address = Address;
  const std::size_t at = address.find(u'@');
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
  Out += FRun.Has(esoTransparentGrid) ? u">" : u" " + BgColor(grid->GetColor()) + u">";
  Out += kCRLF + u"<THEAD>" + kCRLF;
  if (FRun.Has(esoShowHeader) && FRun.Has(esoShowTitle)) {
    const int span = FRun.DataColCount() + (FRun.Has(esoShowRecordNo) ? 1 : 0);
    Out += u"<TR " + kfHTMLStyleAttr(grid->GetTitleFont()) + u" " + BgColor(grid->GetTitleColor()) + u">" + kCRLF;
    Out += u"<TH colspan=\"" + IntToStr(span) + u"\" scope=\"colgroup\">" + kfMarkupEscape(options->GetTitleName()) +
           u"</TH>" + kCRLF + u"</TR>" + kCRLF;
  }
  if (FRun.Has(esoShowHeader)) {
    const bool second = TitleRow(Out, 1);
    if (second)
      TitleRow(Out, 2);
    else
      Out += u"<TR></TR>" + kCRLF;
  }
  Out += u"</THEAD>" + kCRLF;
  if (FRun.Has(esoShowFooter) && grid->GetOptions().Contains(dgShowFooter)) Footer(Out);
  Out += u"<TBODY>" + kCRLF;
}

bool TkfExportHTMLBuilder::TitleRow(String& Out, int Pass) {
  TkfCustomDBGrid* grid = FRun.Grid;
  TFont* titleFont = grid->GetTitleFont();
  bool grouped = false;
  Out += u"<TR " + kfHTMLStyleAttr(titleFont) + u" ALIGN=" + AlignmentWord(grid->GetTitleAlignment()) + u">" + kCRLF;
  if (Pass == 1 && FRun.Has(esoShowRecordNo))
    Out += u"<TD ALIGN=\"CENTER\" " + kfHTMLStyleAttr(titleFont) + u" SCOPE=\"col\" bgcolor=#" +
           kfColorToHex(grid->GetTitleColor()) + u" RowSpan=\"2\">" + kfHTMLWrapFontStyle(u"#", titleFont) +
           u"</TD>" + kCRLF;
  const int offset = grid->GetIndicatorOffset();
  for (int i = 0; i < FRun.DataColCount(); ++i) {
    if (!FRun.Exported[i]) continue;
    TField* field = grid->GetFields(i);
    TkfColumn* column = grid->ColumnForDataCol(i);
    auto font = std::make_unique<TFont>();
    font->Assign(titleFont);
    TBrush brush;
    brush.SetColor(grid->GetTitleColor());
    int alignment = grid->GetTitleAlignment();
    if (FRun.Has(esoDynamicColors))
      FRun.CalcTitleAttributes(field ? field->GetFieldName() : String(), font.get(), &brush, alignment);
    const String extra = SameLook(font.get(), titleFont) ? String() : u" " + kfHTMLStyleAttr(font.get());
    const String color = kfColorToHex(brush.GetColor());
    const String title = kfHTMLWrapFontStyle(
        StringReplace(kfMarkupEscape(column->GetDisplayLabel()), u"~", kBreak, TReplaceFlags{rfReplaceAll}),
        font.get());
    const String group = column->GetGroupName();
    const String align = AlignmentWord(static_cast<TAlignment>(alignment));
    if (!group.empty()) {
      if (Pass == 1) {
        int first = 0, last = 0;
        grid->GroupNameCellRect(i + offset, 0, first, last, false);
        int count = 0;
        for (int c = first; c <= last; ++c) {
          const int dc = c - offset;
          if (dc >= 0 && dc < FRun.DataColCount() && FRun.Exported[dc]) ++count;
        }
        if (count > 0) {
          Out += u"<TD" + extra + u" SCOPE=\"col\" bgcolor=#" + color + u" ALIGN=CENTER ColSpan=\"" + IntToStr(count) +
                 u"\">" + kfHTMLWrapFontStyle(kfMarkupEscape(group), font.get()) + u"</TD>" + kCRLF;
          grouped = true;
        }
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
  if (FRun.Has(esoShowRecordNo)) Out += u"<TD>&nbsp;</TD>" + kCRLF;
  for (int i = 0; i < FRun.DataColCount(); ++i) {
    if (!FRun.Exported[i]) continue;
    const String value = grid->ColumnForDataCol(i)->GetFooterValue();
    TField* field = grid->GetFields(i);
    if (value.empty()) {
      Out += u"<TD>&nbsp;</TD>" + kCRLF;
      continue;
    }
    Out += u"<TD ALIGN=" + AlignmentWord(field ? field->GetAlignment() : taLeftJustify) + u" " +
           kfHTMLStyleAttr(grid->GetFont()) + u" " + BgColor(grid->GetFooterCellColor()) + u">" +
           kfMarkupEscape(value) + u"</TD>" + kCRLF;
  }
  Out += u"</TFOOT>" + kCRLF;
}

String TkfExportHTMLBuilder::CellContent(int DataCol, const String& ControlType, const String& Parameters) {
  TkfCustomDBGrid* grid = FRun.Grid;
  TField* field = grid->GetFields(DataCol);
  // The cell's text as it is, blanks and breaks at its end included; the
  // controls compare it as they show it.
  const String value = grid->GetFieldValue(DataCol);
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
      auto* combo = dynamic_cast<TkfDBComboBox*>(grid->GetComponent(kfTextBeforeChar(Parameters + u";", u';')));
      if (combo) {
        content = u"<Select Name=\"kfCombo" + IntToStr(FRun.RecordNo) + u"\">" + kCRLF;
        TStrings* items = combo->GetItems();
        for (int k = 0; k < items->GetCount(); ++k) {
          String display = items->Get(k), item = display;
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
  if (!done) content = value.empty() ? kNbsp : WhiteSpaceAsReferences(kfMarkupEscape(value));
  if (ControlType == u"URL-Link" && FRun.Has(esoEmbedURL) && field) {
    String display, address;
    grid->GetURLLink(field->GetAsString(), display, address);
    const String link = kfHTMLLinkAddress(display, address);
    if (!link.empty()) content = u"<A href=\"" + kfMarkupEscape(link) + u"\">" + content + u"</A>";
  }
  return ReplaceCRLF(content);
}

int TkfExportHTMLBuilder::ColumnWidthFactorApplied(int Width) const {
  const int twips = FRun.Options->GetOutputWidthinTwips();
  if (twips == 0 || FRun.WidthSum <= 0) return Width;
  const double inches = static_cast<double>(FRun.WidthSum) / Screen->GetPixelsPerInch();
  return static_cast<int>(std::trunc(twips / (inches * kTwipsPerInch) * Width));
}

void TkfExportHTMLBuilder::Row(String& Out) {
  TkfCustomDBGrid* grid = FRun.Grid;
  TFont* gridFont = grid->GetFont();
  Out += u"<TR VALIGN=\"TOP\" " + kfHTMLStyleAttr(gridFont) + u">" + kCRLF;
  if (FRun.Has(esoShowRecordNo))
    Out += u"<TD WIDTH=\"0*\" NOWRAP ALIGN=\"right\" scope=\"row\" " + kfHTMLStyleAttr(grid->GetTitleFont()) + u" " +
           BgColor(grid->GetTitleColor()) + u">" + IntToStr(FRun.RecordNo) + u"</TD>" + kCRLF;
  const int offset = grid->GetIndicatorOffset();
  for (int i = 0; i < FRun.DataColCount(); ++i) {
    if (!FRun.Exported[i]) continue;
    TField* field = grid->GetFields(i);
    String controlType, parameters;
    if (field) grid->GetControlInfo(field->GetFieldName(), controlType, parameters);
    const String content = CellContent(i, controlType, parameters);
    // Not wrapped either way; a value on several lines or with tabs keeps them.
    Out += KeepsWhiteSpace(content) ? u"<TD" + kWhiteSpaceKeptStyle : String(u"<TD NOWRAP");
    if (controlType != u"CheckBox")
      Out += u" ALIGN=\"" + AlignmentWord(field ? field->GetAlignment() : taLeftJustify) + u"\"";
    auto font = std::make_unique<TFont>();
    font->Assign(gridFont);
    TBrush brush;
    brush.SetColor(grid->GetColor());
    const TColor alternate = grid->GetPaintOptions().GetAlternatingRowColor();
    if (FRun.Has(esoShowAlternating) && FRun.RecordNo % 2 == 0 && alternate != clNone) brush.SetColor(alternate);
    if (FRun.Has(esoDynamicColors)) FRun.CalcCellColors(field, font.get(), &brush);
    if (!SameLook(font.get(), gridFont)) Out += u" " + kfHTMLStyleAttr(font.get());
    if (brush.GetColor() != grid->GetColor()) Out += u" " + BgColor(brush.GetColor());
    const int width = grid->GetColWidths(i + offset);
    const String wrapped = kfHTMLWrapFontStyle(content, font.get());
    if (!FRun.Has(esoBestColFit)) {
      Out += u" WIDTH=\"" + IntToStr(ColumnWidthFactorApplied(width)) + u"\" SCOPE=\"row\">" + wrapped;
    } else {
      const bool wide = controlType == u"RichEdit" || (dynamic_cast<TMemoField*>(field) && FRun.Hooks.MemoGridShow);
      if (wide)
        Out += u" WIDTH=\"" + IntToStr(width) + u"\" SCOPE=\"row\">" + wrapped;
      else
        Out += u" WIDTH=\"0*\" SCOPE=\"row\">" + wrapped;
    }
    Out += u"</TD>" + kCRLF;
  }
  Out += u"</TR>" + kCRLF;
}

void TkfExportHTMLBuilder::NoRecordsRow(String& Out) {
  const int span = FRun.DataColCount() + (FRun.Has(esoShowRecordNo) ? 1 : 0);
  Out += u"<TR BGCOLOR=#" + kfColorToHex(FRun.Grid->GetTitleColor()) + u"><TH colspan=" + IntToStr(span) +
         u" scope=colgroup>No Records Selected</TH></TR>" + kCRLF;
}

void TkfExportHTMLBuilder::Trailer(String& Out) {
  Out += u"</TBODY>" + kCRLF + u"</TABLE>" + kCRLF + u"</BODY>" + kCRLF + u"</HTML>" + kCRLF;
}
