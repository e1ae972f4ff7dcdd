// INI files with the profile-file rules: sections in square brackets, one
// "Key=Value" line per key, section and key names compared without regard to
// case, values trimmed and stripped of one pair of matching outer quotes on
// read, ';' comment lines and unknown content kept on write.
//
// TIniFile writes every change to its file at once; TMemIniFile keeps the
// content in memory until UpdateFile. A file with a UTF-8 or UTF-16
// byte-order mark is read and written in that encoding. Any other file is
// read line by line, since other programs write their lines in their own
// code page (TextBytes.h): a line that is valid UTF-8 reads as UTF-8, any
// other in the code page the file's lines read best in (TextCodePageOf). A
// write gives every line it did not change its bytes and line end as read.
// The file is written in one encoding: a changed or new line goes in UTF-8
// into a new file, one of ASCII alone and one whose lines are all UTF-8 (or
// nearly, LooksLikeUtf8); into a file of a code page (one line of it is
// enough, whatever lines in UTF-8 join it) in that code page where
// those bytes read back as the line, else in UTF-8, which the file's other
// programs may read as other text (TMemIniFile::ReadLinesBeyondCodePage
// names such lines). A changed or new line takes the line end most lines of
// the file have (CR LF in a new file), and the file's last line has a line
// end only where it had one. A
// write replaces the file through a temporary file beside it, so a failure
// never leaves a half-written file. Read and write failures raise
// EIniFileException naming the file.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Clock.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/WinDef.h"

class TStrings;
namespace orv::detail {
class TIniDocument;
}

class TCustomIniFile : public TObject {
  ORV_CLASS(TCustomIniFile, TObject)

 public:
  explicit TCustomIniFile(const String& fileName) : FFileName(fileName) {}
  ~TCustomIniFile() override;

  const String& GetFileName() const { return FFileName; }

  virtual String ReadString(const String& section, const String& ident, const String& defaultValue) const = 0;
  // A value that reading would alter (blanks at either end, a pair of outer
  // quotes) is stored in double quotes, so that it reads back unchanged.
  // Raises EIniFileException for names and values that would break the line
  // structure: line breaks anywhere, '=' in a key, ']' in a section, an empty key.
  virtual void WriteString(const String& section, const String& ident, const String& value) = 0;
  // The key names of a section, in file order.
  virtual void ReadSection(const String& section, TStrings* strings) const = 0;
  // The section names, in file order.
  virtual void ReadSections(TStrings* strings) const = 0;
  // "Key=Value" lines of a section, values as ReadString gives them.
  virtual void ReadSectionValues(const String& section, TStrings* strings) const = 0;
  virtual void EraseSection(const String& section) = 0;
  virtual void DeleteKey(const String& section, const String& ident) = 0;
  // Writes pending changes to the file.
  virtual void UpdateFile() = 0;
  // True when the file has the section header, even with no keys under it.
  virtual bool SectionExists(const String& section) const;
  virtual bool ValueExists(const String& section, const String& ident) const;

  // Decimal, "$" or "0x" hexadecimal; the default when missing or not a 32-bit integer.
  virtual Integer ReadInteger(const String& section, const String& ident, Integer defaultValue) const;
  virtual void WriteInteger(const String& section, const String& ident, Integer value);
  // An integer value: 0 is false, any other true; otherwise the default.
  virtual bool ReadBool(const String& section, const String& ident, bool defaultValue) const;
  // "1" or "0".
  virtual void WriteBool(const String& section, const String& ident, bool value);
  // In the text of the global FormatSettings; the default when missing or not convertible.
  virtual double ReadFloat(const String& section, const String& ident, double defaultValue) const;
  virtual void WriteFloat(const String& section, const String& ident, double value);
  virtual TDateTime ReadDate(const String& section, const String& ident, TDateTime defaultValue) const;
  virtual TDateTime ReadTime(const String& section, const String& ident, TDateTime defaultValue) const;
  virtual TDateTime ReadDateTime(const String& section, const String& ident, TDateTime defaultValue) const;
  virtual void WriteDate(const String& section, const String& ident, TDateTime value);
  virtual void WriteTime(const String& section, const String& ident, TDateTime value);
  virtual void WriteDateTime(const String& section, const String& ident, TDateTime value);

 protected:
  String FFileName;
};

class TIniFile : public TCustomIniFile {
  ORV_CLASS(TIniFile, TCustomIniFile)

 public:
  // Nothing is read yet; a missing file reads as empty and is created on the first write.
  explicit TIniFile(const String& fileName);
  ~TIniFile() override;

  String ReadString(const String& section, const String& ident, const String& defaultValue) const override;
  void WriteString(const String& section, const String& ident, const String& value) override;
  void ReadSection(const String& section, TStrings* strings) const override;
  void ReadSections(TStrings* strings) const override;
  void ReadSectionValues(const String& section, TStrings* strings) const override;
  void EraseSection(const String& section) override;
  void DeleteKey(const String& section, const String& ident) override;
  // Every write already reached the file.
  void UpdateFile() override {}
  bool SectionExists(const String& section) const override;
  bool ValueExists(const String& section, const String& ident) const override;
  // The code page of a file of 8-bit lines, in which its changed and new
  // lines go where they can; 0 for a file that is written in UTF-8 or UTF-16.
  int GetCodePage() const;

 private:
  // Re-reads the file when it changed on disk since the last look.
  orv::detail::TIniDocument& Current() const;
  void Store();

  // Reads keep the last look at the file.
  mutable std::unique_ptr<orv::detail::TIniDocument> FDocument;
};

class TMemIniFile : public TCustomIniFile {
  ORV_CLASS(TMemIniFile, TCustomIniFile)

 public:
  // Reads the file when it exists.
  explicit TMemIniFile(const String& fileName);
  ~TMemIniFile() override;

  String ReadString(const String& section, const String& ident, const String& defaultValue) const override;
  void WriteString(const String& section, const String& ident, const String& value) override;
  void ReadSection(const String& section, TStrings* strings) const override;
  void ReadSections(TStrings* strings) const override;
  void ReadSectionValues(const String& section, TStrings* strings) const override;
  void EraseSection(const String& section) override;
  void DeleteKey(const String& section, const String& ident) override;
  void UpdateFile() override;
  bool SectionExists(const String& section) const override;
  bool ValueExists(const String& section, const String& ident) const override;

  // Empties the content (the file is untouched until UpdateFile).
  void Clear();
  // As TIniFile::GetCodePage.
  int GetCodePage() const;
  // The changed and new lines that UpdateFile writes in UTF-8 into a file of
  // a code page because that code page cannot hold them: the file's other
  // programs, which read it in its code page, may read them as other text.
  void ReadLinesBeyondCodePage(TStrings* strings) const;
  // The content as lines of text, as UpdateFile would write them.
  void GetStrings(TStrings* list) const;
  // The bytes UpdateFile would write.
  std::string GetFileBytes() const;
  // Replaces the content by what a file of these bytes holds.
  void SetFileBytes(std::string_view bytes);
  // Replaces the content by these lines.
  void SetStrings(const TStrings* list);
  // Takes another file name; with `reload` the content is read from it.
  void Rename(const String& fileName, bool reload);

 private:
  std::unique_ptr<orv::detail::TIniDocument> FDocument;
};
