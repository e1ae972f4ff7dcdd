// The validity checks of a Paradox table (.VAL beside the .db): a header
// whose byte 0 is the version and whose word at 0x35 counts the table's
// fields, then one flag byte per field (1 picture, 2 required, 4 minimum,
// 8 maximum, 16 default), then for each field in order the texts its flags
// name, zero-ended, in the order minimum, maximum, default, picture.
#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/SysUtilsFormat.h"

namespace {
// The word at 0x35 ends at 0x36, so the flag bytes start right here, at offset 55.
constexpr std::size_t kValHeader = 0x37;
constexpr std::uint8_t kValVersion = 0x09;
enum : std::uint8_t { kHasPicture = 1, kRequired = 2, kHasMinimum = 4, kHasMaximum = 8, kHasDefault = 16 };

[[noreturn]] void ValDamaged(const String& name, const String& what) {
  RaiseEngineError(EngineErrorNotADatabase, name + u": " + what);
}
}  // namespace

// Returns checks in ascending FieldNo, leaving out fields whose flag byte is 0, so the result can
// be shorter than fieldCount. Any mismatch raises through ValDamaged, so no partial list is
// returned.
std::vector<TParadoxCheck> ParseParadoxVal(std::string_view data, int fieldCount, int codePage, const String& name) {
  if (data.size() < kValHeader) ValDamaged(name, u"Prüfungsdatei ist zu kurz");
  if (static_cast<std::uint8_t>(data[0]) != kValVersion) ValDamaged(name, u"keine Prüfungsdatei (Kennung)");
  // Low byte first: 0x2C, 0x01 gives 44 + 256 = 300. The casts keep bytes from 0x80 up from
  // turning negative where char is signed.
  const int count = static_cast<std::uint8_t>(data[0x35]) | static_cast<std::uint8_t>(data[0x36]) << 8;
  if (count != fieldCount) ValDamaged(name, u"Prüfungsdatei passt nicht zur Tabelle (Feldzahl)");
  if (kValHeader + static_cast<std::size_t>(count) > data.size()) ValDamaged(name, u"Prüfungsdatei ist abgeschnitten");
  std::size_t at = kValHeader + static_cast<std::size_t>(count);
  // Each call consumes one text and moves `at` past its zero, so the calls must follow the file's
  // order exactly.
  auto text = [&]() {
    const std::size_t end = data.find('\0', at);
    if (end == std::string_view::npos) ValDamaged(name, u"Prüfungsdatei ist abgeschnitten");
    const String s = DecodeCodePage(data.substr(at, end - at), codePage);
    at = end + 1;
    return s;
  };
  std::vector<TParadoxCheck> checks;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t flags = static_cast<std::uint8_t>(data[kValHeader + static_cast<std::size_t>(i)]);
    if (flags == 0) continue;
    if (flags & ~0x1F) ValDamaged(name, u"Prüfungsdatei ist beschädigt");
    TParadoxCheck check;
    check.FieldNo = i + 1;
    check.Required = flags & kRequired;
    // Texts follow this order, not the order of the bits: picture has the lowest bit but is read
    // last.
    if (flags & kHasMinimum) check.Minimum = text();
    if (flags & kHasMaximum) check.Maximum = text();
    if (flags & kHasDefault) check.Default = text();
    if (flags & kHasPicture) check.Picture = text();
    checks.push_back(std::move(check));
  }
  return checks;
}

std::string BuildParadoxVal(const std::vector<TParadoxCheck>& checks, int fieldCount, int codePage) {
  std::string out(kValHeader, '\0');
  out[0] = static_cast<char>(kValVersion);
  out[0x35] = static_cast<char>(fieldCount & 0xFF);
  out[0x36] = static_cast<char>(fieldCount >> 8);
  std::string flags(static_cast<std::size_t>(fieldCount), '\0');
  std::string texts;
  // Walking by field number puts the texts in field order, however `checks` is sorted. The first
  // check for a field wins, and one outside 1..fieldCount is never written.
  for (int i = 1; i <= fieldCount; ++i) {
    for (const TParadoxCheck& c : checks) {
      if (c.FieldNo != i) continue;
      std::uint8_t f = c.Required ? kRequired : 0;
      auto add = [&](const String& s, std::uint8_t bit) {
        // An empty text gets neither bit nor terminator, so flags and texts stay in step for
        // ParseParadoxVal.
        if (s.empty()) return;
        f |= bit;
        texts += EncodeCodePage(s, codePage, u"VAL") + '\0';
      };
      add(c.Minimum, kHasMinimum);
      add(c.Maximum, kHasMaximum);
      add(c.Default, kHasDefault);
      add(c.Picture, kHasPicture);
      flags[static_cast<std::size_t>(i - 1)] = static_cast<char>(f);
      break;
    }
  }
  // Flags and texts grow separately because all flag bytes precede the first text.
  return out + flags + texts;
}
