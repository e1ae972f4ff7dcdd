// Format: specifiers, widths, precisions, argument indexes and the errors.
#include "platform/rtl/SysUtilsFormat.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// Runs Format over tables of a format, its arguments and the expected UTF-8 text: first the valid
// specifiers under German settings, then one line under US settings, then the formats and
// arguments that must raise EConvertError with the right message. The last test passes a list
// built at run time whose source strings are gone. The argument lists in the rows are only views;
// their arrays live as long as the local table that they are written in, so rows must not be
// copied out of it.
struct FormatCaseSysUtilsFormat {
  const char16_t* format;
  std::initializer_list<TVarRec> args;
  const char* text;
};

TEST(Format, Specifiers) {
  const String name = u"Liste";
  // For integers the precision is a minimum of digits, with zeros after the sign: "%.3d" of -5
  // gives "-005". For strings it is a maximum, so "%.2s" cuts "abcdef" to "ab". For "%e" it counts
  // all significant digits: -1234.5 with 3 gives "-1,23E+003". A star takes its width from the
  // arguments, so 4, 7, 3, 8 print 7 in four places and 8 in three.
  const FormatCaseSysUtilsFormat cases[] = {
      {u"%s hat %d Einträge", {name, 3}, "Liste hat 3 Einträge"},
      {u"S. %d", {12}, "S. 12"},
      {u"%.2d:%.2d", {5, 7}, "05:07"},
      {u"%.4d-%.2d-%.2dT", {2014, 1, 15}, "2014-01-15T"},
      {u"%.3d", {-5}, "-005"},
      {u"%5s|%-5s|", {u"ab", u"cd"}, "   ab|cd   |"},
      {u"%*d|%-*d|", {4, 7, 3, 8}, "   7|8  |"},
      {u"%.2s", {u"abcdef"}, "ab"},
      {u"%d %d", {Int64{10000000000}, -1}, "10000000000 -1"},
      {u"%u", {-1}, "4294967295"},
      {u"%x %X %.4x", {255, 255, 10}, "FF FF 000A"},
      {u"%2.2x%2.2x%2.2x", {1, 0xAB, 0}, "01AB00"},
      {u"%x", {-1}, "FFFFFFFF"},
      {u"%f %.1f %.0f", {1.5, 2.25, 2.5}, "1,50 2,3 3"},
      {u"%n", {1234567.5}, "1.234.567,50"},
      {u"%m", {-5.0}, "-5,00 €"},
      {u"%e", {1.5}, "1,50000000000000E+000"},
      {u"%.3e", {-1234.5}, "-1,23E+003"},
      {u"%g", {0.5}, "0,5"},
      {u"%c%c", {u'x', 'y'}, "xy"},
      {u"100%%", {}, "100%"},
      {u"%1:s %0:s %s", {u"a", u"b"}, "b a b"},
      {u"%s", {"ANSI \xE4"}, "ANSI ä"},                 // 8-bit text in the ANSI code page
      {u"%s und %s", {u'x', String(u"y")}, "x und y"},
      {u"%p", {reinterpret_cast<const void*>(0xBEEF)}, "0000BEEF"},
      {u"%s, Address: %p", {u"Fehler", nullptr}, "Fehler, Address: 00000000"},
  };
  // An index also moves the position for what follows: after "%1:s %0:s" a bare "%s" goes on with
  // argument 1, giving "b a b". Halves round away from zero, 2.25 to "2,3" and 2.5 to "3".
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.format));
    EXPECT_EQ(StringToUtf8(Format(c.format, c.args)), c.text);
  }
}

TEST(Format, FollowsTheSettings) {
  TFormatSettingsGuard us(TFormatSettings::EnglishUS());
  // Point and comma swap roles against the German table, and the currency sign moves between the
  // minus and the digits.
  EXPECT_EQ(Format(u"%.2f %n %m", {1.5, 1234.5, -5.0}), u"1.50 1,234.50 -$5.00");
}

TEST(Format, BadFormatsAndArgumentsRaise) {
  // Kinds are not converted into each other: "%f" refuses an integer, "%d" a fraction and "%s" a
  // number or a Boolean. Running out of arguments has a message of its own, be it by count, as in
  // "%d %d" with one argument, or by index, as in "%2:d".
  const FormatCaseSysUtilsFormat cases[] = {
      {u"%d", {u"text"}, "Format '%d' ungültig oder nicht kompatibel mit Argument"},
      {u"%d", {1.5}, "Format '%d' ungültig oder nicht kompatibel mit Argument"},
      {u"%f", {1}, "Format '%f' ungültig oder nicht kompatibel mit Argument"},
      {u"%s", {42}, "Format '%s' ungültig oder nicht kompatibel mit Argument"},
      {u"%s", {true}, "Format '%s' ungültig oder nicht kompatibel mit Argument"},
      {u"abc %", {1}, "Format 'abc %' ungültig oder nicht kompatibel mit Argument"},
      {u"%k", {1}, "Format '%k' ungültig oder nicht kompatibel mit Argument"},
      {u"%d %d", {1}, "Kein Argument für Format '%d %d'"},
      {u"%2:d", {1}, "Kein Argument für Format '%2:d'"},
      {u"%*d", {u"x", 1}, "Format '%*d' ungültig oder nicht kompatibel mit Argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.format));
    try {
      Format(c.format, c.args);
      // Reached only when Format returns normally, which would otherwise pass unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(StringToUtf8(e.Message()), c.text);
    }
  }
}

TEST(Format, ArgumentListsOutliveTheirSources) {
  std::vector<TVarRec> args;
  {
    // This String is destroyed before Format runs, so the test holds only if TVarRec keeps the
    // text itself, for a String as well as for a bare pointer.
    String temporary = u"kopiert";
    args.emplace_back(temporary);
    args.emplace_back(temporary.c_str());
  }
  EXPECT_EQ(Format(u"%s %s", args.data(), args.size()), u"kopiert kopiert");
}

}  // namespace
