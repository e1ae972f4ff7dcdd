// German texts of system errors, as the platform's failures carry them.
#include "platform/rtl/SysUtilsErrors.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Streams.h"

namespace fs = std::filesystem;

namespace {

// Checks the German text behind an errno value twice: straight from SysErrorMessage, then inside
// the messages of exceptions that failing file and system calls raise. The first test compares
// whole texts. The second runs each action, turns the exception it throws into UTF-8 text and
// searches that for the expected part. Codes without a text of their own, here 4711 and -1, must
// come back with their number.
TEST(SysErrorMessage, GermanTextsAndTheNumberOfOthers) {
  const struct {
    int code;
    String text;
  } cases[] = {
      {EISDIR, u"Ist ein Verzeichnis"},
      {ENOENT, u"Die Datei oder das Verzeichnis ist nicht vorhanden"},
      {EACCES, u"Zugriff verweigert"},
      {ENOSPC, S("Auf dem Datenträger ist kein Speicherplatz mehr frei")},
      {ECONNREFUSED, u"Die Verbindung wurde abgelehnt"},
      {4711, u"Unbekannter Systemfehler (Nummer 4711)"},
      {-1, u"Unbekannter Systemfehler (Nummer -1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(StringToUtf8(SysErrorMessage(c.code)), StringToUtf8(c.text)) << c.code;
}

// The failures a user gets to read name the cause in German.
TEST(SysErrorMessage, FailuresOfFilesAndSystemCallsCarryIt) {
  // mkdtemp overwrites the six X in place, so this has to be a writable array, not a pointer to a
  // literal.
  char pattern[] = "/tmp/orv-errors-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  const String folder = Utf8ToString(dir.string());
  // An action that throws nothing yields a text in which none of the expected parts occurs, so its
  // case fails.
  const auto messageOf = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const Exception& e) {
      return StringToUtf8(e.Message());
    }
    return std::string("no exception");
  };
  // EACCES is 13 on Linux, the number the last case expects in its text.
  const struct {
    const char* name;
    std::function<void()> action;
    std::string expected;
  } cases[] = {
      {"settings file that is a folder", [&] { TIniFile(folder).ReadString(u"A", u"x", u""); },
       "Lesen von " + dir.string() + " nicht möglich: Ist ein Verzeichnis"},
      {"missing file", [&] { TFileStream(folder + u"/fehlt.txt", fmOpenRead); },
       "Die Datei oder das Verzeichnis ist nicht vorhanden"},
      {"last system error", [] { RaiseLastOSError(EACCES); }, "Systemfehler.  Code: 13.\r\nZugriff verweigert"},
  };
  for (const auto& c : cases) {
    const std::string message = messageOf(c.action);
    // A search, not an equality check: the missing-file case gives just the cause and passes
    // whatever text surrounds it.
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
  }
  fs::remove_all(dir);
}

}  // namespace
