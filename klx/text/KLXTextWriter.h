// The document writer: the hooks a parsed-text tree calls when it is stored,
// and the text-output helpers a concrete writer builds its format with.
// Output is UTF-16LE without a byte-order mark.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Objects.h"
#include "platform/vcl/Graphics.h"

// Separates what a document contains from how it is stored: pure virtual hooks receive the
// elements, and a concrete class must implement them all before it can be created. Nesting is
// carried by the order of the open and close calls, not by any argument. The helpers share the
// stream, the line-end mode and the indent depth, which a hook may change between calls. A
// separate list pairs writer classes with file extensions.
class TStream;

// Selects the line end Writeln puts out: CR LF or a lone LF.
enum TKLXWriterMode : std::uint8_t { wmWindows, wmUnix };

class TKLXWriter : public TObject {
  ORV_CLASS(TKLXWriter, TObject)

 public:
  // The stream stays the caller's; nil writes nothing.
  explicit TKLXWriter(TStream* aStream) : Stream(aStream) {}

  virtual void WriteDocumentStart() = 0;
  virtual void WriteDocumentEnd() = 0;
  virtual void WriteOpenTable(Integer aWidth, Integer aAlign, Integer aVAlign, Integer aCellspacing,
                              Integer aCellpadding, Integer aBorder, TColor aBgColor) = 0;
  virtual void WriteCloseTable() = 0;
  virtual void WriteOpenTableRow() = 0;
  virtual void WriteCloseTableRow() = 0;
  virtual void WriteOpenTableData(Integer aWidth, Integer aHeight, Integer aRowspan, Integer aColspan, Integer aAlign,
                                  Integer aVAlign, TColor BgColor) = 0;
  virtual void WriteCloseTableData() = 0;
  virtual void WriteImage(const String& aSrc, Integer aWidth, Integer aHeight) = 0;
  virtual void WriteHLine() = 0;
  virtual void WriteLineBreak() = 0;
  virtual void WriteOpenList(Integer aListType) = 0;
  virtual void WriteCloseList(Integer aListType) = 0;
  virtual void WriterListBullet(Integer aListType, Integer aNo) = 0;
  virtual void WriteOpenLink(const String& aHREF) = 0;
  virtual void WriteCloseLink() = 0;
  virtual void WriteText(const String& aText, bool aLink, const String& aHREF, const String& aFontFace,
                         const String& aFontSize, TColor aFontColor, TFontStyles aFontStyle, Integer aSubscriptStyle,
                         Integer aTextStyle, TColor aLightColor, Integer aLightDepth, TColor aShadowColor,
                         Integer aShadowDepth) = 0;
  virtual void WriteOpenParagraph() = 0;
  virtual void WriteCloseParagraph() = 0;
  virtual void WriteOpenTree() = 0;
  virtual void WriteCloseTree() = 0;
  virtual void WriterOpenTreeItem() = 0;
  virtual void WriterCloseTreeItem() = 0;
  // Height comes before width here, the reverse of WriteImage; as both are Integer, swapped
  // arguments still compile.
  virtual void WriteEmbdControl(const String& aControlClass, const String& aControlName, Integer aHeight,
                                Integer aWidth) = 0;

  void Write(const String& aText);
  void Writeln();
  void Writeln(const String& aText);
  void WriteIndent();
  // Changes the depth without writing; the next WriteIndent call shows it.
  void Indent() { FIndent += 2; }
  // There is no floor at zero: from 0 this gives -2, where WriteIndent writes nothing, and the
  // next Indent only returns to 0.
  void RevIndent() { FIndent -= 2; }

  // Not owned, so it must stay alive for as long as text is written.
  TStream* Stream;
  TKLXWriterMode Mode = wmWindows;

 protected:
  // Counted in spaces, not levels: three Indent calls give 6.
  Integer FIndent = 0;
};

// The process-wide writer list; nothing in the system registers a writer.
struct TKLXTextWriterEntry {
  TClass WriterClass = nullptr;
  std::string Extensions;
};
// Answers the list itself and not a copy, so do not register or unregister while walking it.
const std::vector<std::unique_ptr<TKLXTextWriterEntry>>& TextWriterList();
void RegisterTextWriter(TClass aClass, const std::vector<std::string>& aExtensions);
void UnregisterTextWriter(TClass aClass);
