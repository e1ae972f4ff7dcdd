// The code page of a settings file's 8-bit lines, measured against the truth:
// real words and names of many languages, of every length, in lower case, as
// written and in capitals, which python3's codecs write in each encoding a
// settings file comes in, read here under the languages of the users who
// keep such files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextBytes.h"
#include "tests/support/RunCommand.h"
#include "tests/support/UserLocale.h"

namespace {

// The words of a language, parted by '|' (UTF-8).
struct TLanguageWords {
  const char* language;
  const char* words;
};
const TLanguageWords kLanguageWords[] = {
    {"Polish",
     "Łódź|Kraków|Gdańsk|Poznań|Wrocław|Białystok|Śląsk|Żółć|żółw|źle|gęślą|jaźń|łąka|pięść|ćma|są|się|już|że|ów|"
     "ból|łza|źdźbło|Zażółć|Łukasz|Małgorzata|Jędrzej|Świętokrzyskie|ósmy|Ełk|Łańcut|Bolesławiec"},
    {"Czech",
     "Plzeň|Ústí|Řeřicha|žluťoučký|kůň|úpěl|ďábelské|ódy|Budějovice|Jiří|Dvořák|Šťastný|Třebíč|čaj|Králové|"
     "Příbram|Čeština|Brněnská|dům|Ostrava-Poruba|Žďár"},
    {"Slovak", "Ľubica|ľad|Košice|Žilina|Piešťany|Ďurková|môj|päť|Ĺubica|vŕba"},
    {"Hungarian", "Győr|Pécs|Szőlő|tűz|Ödön|bútor|őrült|Székesfehérvár|fűzfa|Kőbánya|Ürömi|Mező"},
    {"Romanian", "Timişoara|Braşov|Iaşi|ţară|România|Bucureşti|Constanţa|mâine|împărat"},
    {"Croatian", "Đakovo|Čakovec|Šibenik|Kranjčević|žaba|đak|ćevapčići|Osijek-Čepin|Split-Žnjan"},
    {"German",
     "Köln|München|Düsseldorf|Straße|Größe|Grüße|Jürgen|Groß|Äpfel|Öl|Übel|Ärger|Mädchen|Fußgängerübergänge|"
     "Bär|Tür|öde|süß|Nürnberg|Zürich|Österreich|Überweisung|Maß|heißt|weiß|Jäger|Schrödinger|Müller"},
    {"French",
     "Français|élève|Genève|Orléans|être|Noël|garçon|où|à|déjà|cœur|Œuvre|Île|hôpital|événement|crème|brûlée|"
     "Ça|façade|naïve|Citroën|Hélène|François|Éric|Bézier|Zoë|Besançon|Hôtel|Dôme|Évreux|Nîmes"},
    {"Spanish", "España|niño|año|Málaga|Córdoba|León|José|Ángel|pingüino|¿Qué?|¡Olé!|Peña|Muñoz|Logroño|Cádiz"},
    {"Portuguese", "São|coração|João|Conceição|ação|Brasília|avô|Goiânia|Póvoa|irmã"},
    {"Italian", "città|perché|Niccolò|più|caffè|Forlì|Cefalù|università|libertà|Mantova|Però|virtù|Sant'Antonio|già"},
    {"Nordic",
     "Ærøskøbing|Århus|Øresund|Göteborg|Malmö|Tromsø|Jönköping|blåbær|Ålesund|søster|Hämeenlinna|Jyväskylä|"
     "Äänekoski|Säynätsalo|Pärnu|Võru|Tõnu"},
    {"Icelandic", "Þórshöfn|Reykjavík|Ísafjörður|Þingvellir|Guðrún|Þór|Eyjafjallajökull|Sauðárkrókur"},
    {"Russian",
     "Москва|съешь|ещё|ёлка|Пётр|Отчёты|всё|лёд|ёж|чёрт|я|мы|он|Лагерь|Санкт-Петербург|Новосибирск|Екатеринбург|"
     "Щука|объявление|подъезд|Юрий|Эдуард|Анна|ООО|ЗАО|Иванов|Сергеевич|Ярославль|Хабаровск|Жуковский|Ёжик|"
     "шёлк|чай|в|и|к|с|у|о|Новая_база|Город|Примечание"},
    {"Ukrainian",
     "Київ|Україна|їжак|Ґанок|ґудзик|Львів|Харків|Одеса|Євген|єдність|Ірина|Запоріжжя|Дніпро|Чернігів|Житомир|"
     "Вінниця|подвір'я|ї|є"},
    {"Belarusian", "Беларусь|Мінск|Гродна|ўсё|Магілёў|Брэст|Віцебск"},
    {"Bulgarian", "България|София|Пловдив|щастие|ъгъл|Варна|Бургас"},
    {"Serbian", "Београд|Ђорђе|Љубљана|Њујорк|Ћирилица|Џемпер|Скопје|Ѓорѓи|Ќерка|Ѕвезда|Нови_Сад"},
    {"Greek",
     "Αθήνα|Θεσσαλονίκη|Ελλάδα|Πόλη|σας|Καλημέρα|Νέα|βάση|Πέτρος|ψυχή|Ωμέγα|Ηράκλειο|και|ή|ΗΠΑ|Ζάκυνθος|Ξάνθη|"
     "Φώτης|Χανιά|Ύδρα|Άρτα|Ιωάννινα|Προϊόν|Πρωτεύουσα|Σωκράτης|λόγος|Νέα_βάση|Σημείωση"},
};

const char* const kEncodings[] = {"cp1250", "cp1251", "cp1252", "cp1253", "utf-8", "utf-8-sig", "utf-16"};
const char* const kLocales[] = {"de_DE.UTF-8", "pl_PL.UTF-8", "ru_RU.UTF-8", "C"};

// A settings file python3 wrote: its encoding, its bytes and the values it holds (UTF-8).
struct TWrittenFile {
  std::string encoding;
  std::string bytes;
  std::vector<std::string> values;
  std::string language;
};

std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The settings files python3 writes for `groups` (each group's values in one
// file, "Value1=...", "Value2=..." under [Options]), in every encoding of
// kEncodings that holds all of a group's values. A group's values come as
// "language\tvalue\tvalue..."; a group of one value is written as it is, in
// lower case and in capitals, and a value marked with a leading '^' in capitals.
std::vector<TWrittenFile> PythonWrites(const std::vector<std::string>& groups) {
  char dir[] = "/tmp/orv-codepage-XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  const std::string input = std::string(dir) + "/groups.txt";
  const std::string script = std::string(dir) + "/write.py";
  {
    std::ofstream out(input, std::ios::binary);
    for (const std::string& group : groups) out << group << '\n';
  }
  std::ofstream(script) << "import sys\n"
                           "encodings = sys.argv[2].split(',')\n"
                           "for line in open(sys.argv[1], encoding='utf-8').read().splitlines():\n"
                           "    language, *values = line.split('\\t')\n"
                           "    values = [v[1:].upper() if v.startswith('^') else v for v in values]\n"
                           "    forms = [values]\n"
                           "    if len(values) == 1:\n"
                           "        for form in ([values[0].lower()], [values[0].upper()]):\n"
                           "            if form not in forms: forms.append(form)\n"
                           "    for form in forms:\n"
                           "        text = '[Options]\\r\\n' + ''.join('Value%d=%s\\r\\n' % (i + 1, v) for i, v in "
                           "enumerate(form))\n"
                           "        for encoding in encodings:\n"
                           "            try:\n"
                           "                data = text.encode(encoding)\n"
                           "            except UnicodeEncodeError:\n"
                           "                continue\n"
                           "            print(encoding, data.hex(), '\\t'.join([language] + form).encode('utf-8').hex())\n";
  std::string encodings;
  for (const char* encoding : kEncodings) encodings += (encodings.empty() ? "" : ",") + std::string(encoding);
  std::string output;
  EXPECT_TRUE(RunCommand("/usr/bin/python3 " + script + " " + input + " " + encodings, output)) << output;
  std::remove(input.c_str());
  std::remove(script.c_str());
  ::rmdir(dir);
  std::vector<TWrittenFile> files;
  for (size_t at = 0; at < output.size();) {
    const size_t end = std::min(output.find('\n', at), output.size());
    const std::string line = output.substr(at, end - at);
    at = end + 1;
    const size_t a = line.find(' '), b = line.find(' ', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    TWrittenFile file{line.substr(0, a), Unhex(line.substr(a + 1, b - a - 1)), {}, {}};
    const std::string group = Unhex(line.substr(b + 1));
    size_t from = group.find('\t');
    file.language = group.substr(0, from);
    while (from != std::string::npos) {
      const size_t to = group.find('\t', from + 1);
      file.values.push_back(group.substr(from + 1, to == std::string::npos ? std::string::npos : to - from - 1));
      from = to;
    }
    files.push_back(std::move(file));
  }
  return files;
}

// Whether the settings file reads here as python3 wrote it.
bool ReadsAsWritten(const TWrittenFile& file) {
  TMemIniFile ini{String()};
  ini.SetFileBytes(file.bytes);
  for (size_t i = 0; i < file.values.size(); ++i) {
    if (StringToUtf8(ini.ReadString(u"Options", Utf8ToString("Value" + std::to_string(i + 1)), u"")) != file.values[i])
      return false;
  }
  return true;
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  for (size_t at = 0; at <= text.size();) {
    const size_t end = std::min(text.find(by, at), text.size());
    parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// Every word in its own file; and, as a user's settings often come, two
// values: two words in capitals and one as written ("ŁÓDŹ ŻÓŁW", "Kraków").
std::vector<std::string> WordFiles() {
  std::vector<std::string> groups;
  for (const TLanguageWords& language : kLanguageWords) {
    const std::vector<std::string> words = Split(language.words, '|');
    for (const std::string& word : words) groups.push_back(std::string(language.language) + "\t" + word);
    for (size_t i = 0; i + 2 < words.size(); i += 3)
      groups.push_back(std::string(language.language) + "\t^" + words[i] + " " + words[i + 1] + "\t" + words[i + 2]);
  }
  return groups;
}

int CodePageOfEncoding(const std::string& encoding) {
  return encoding.starts_with("cp") ? std::stoi(encoding.substr(2)) : 0;
}

}  // namespace

// Every value of the table in a file of its own, in each encoding that holds
// it, read under each user's language. A file in the user's own code page
// reads as written, whatever its words' case and length, and so do UTF-8 and
// UTF-16 files; a file in another code page reads so where its words tell it
// (a single word often does not: "Gdańsk" reads as "Gdañsk" in Windows-1252,
// "он" as "îí"), which most do. ORV_CODEPAGE_TABLE=1 prints the share read
// right per encoding and language, ORV_CODEPAGE_MISSES=1 each file read otherwise.
TEST(TextCodePage, WordsOfEveryLanguageReadAsWritten) {
  const std::vector<TWrittenFile> files = PythonWrites(WordFiles());
  ASSERT_GT(files.size(), 1000u);
  std::map<std::pair<std::string, std::string>, std::pair<int, int>> tally;  // right, all
  int otherRight = 0, other = 0;
  for (const char* locale : kLocales) {
    TUserLocale user(locale);
    for (const TWrittenFile& file : files) {
      const bool right = ReadsAsWritten(file);
      auto& [cellRight, cellAll] = tally[{file.encoding, locale}];
      cellRight += right;
      ++cellAll;
      const int codePage = CodePageOfEncoding(file.encoding);
      if (codePage == 0 || codePage == AnsiCodePage()) {
        // Code-page bytes that are valid UTF-8 ("PÄŤ" in Windows-1250 is
        // "P" and the UTF-8 of "č") read as UTF-8, as any reader takes them.
        if (codePage == 0 || !IsValidUtf8(file.bytes)) {
          EXPECT_TRUE(right) << locale << " " << file.encoding << " " << file.values[0];
        }
      } else {
        otherRight += right;
        ++other;
      }
      if (!right && std::getenv("ORV_CODEPAGE_MISSES")) {
        TMemIniFile ini{String()};
        ini.SetFileBytes(file.bytes);
        std::printf("%s %s %s: %s in %d\n", locale, file.encoding.c_str(), file.values[0].c_str(),
                    StringToUtf8(ini.ReadString(u"Options", u"Value1", u"")).c_str(), ini.GetCodePage());
      }
    }
  }
  if (std::getenv("ORV_CODEPAGE_TABLE")) {
    for (const auto& [key, count] : tally)
      std::printf("%-10s %-12s %5d / %5d\n", key.first.c_str(), key.second.c_str(), count.first, count.second);
    std::printf("another code page than the user's: %d / %d\n", otherRight, other);
  }
  // The guess reads four files in five of another code page right; one rule
  // lost shows as far fewer.
  EXPECT_GE(otherRight * 5, other * 4) << otherRight << " of " << other;
}

// Files that hold enough words of their language to tell it read as written
// under every user's language, in every encoding that holds them: all the
// words of a language in one file, and settings of a few values.
TEST(TextCodePage, FilesOfManyWordsReadAsWritten) {
  std::vector<std::string> groups;
  for (const TLanguageWords& language : kLanguageWords) {
    std::string group = language.language;
    for (const std::string& word : Split(language.words, '|')) group += "\t" + word;
    groups.push_back(group);
  }
  const std::vector<TWrittenFile> files = PythonWrites(groups);
  ASSERT_FALSE(files.empty());
  for (const char* locale : kLocales) {
    TUserLocale user(locale);
    for (const TWrittenFile& file : files)
      EXPECT_TRUE(ReadsAsWritten(file)) << locale << " " << file.encoding << " " << file.language;
  }

  // The settings of users who found their own files read as Hebrew and as
  // Russian text.
  for (const auto& [encoding, values] : std::vector<std::pair<std::string, std::string>>{
           {"cp1250", "ŁÓDŹ ŻÓŁW\tKraków"}, {"cp1252", "ÄÖÜ ÉÈÊ\tKöln"}}) {
    for (const TWrittenFile& file : PythonWrites({"user\t" + values})) {
      if (file.encoding != encoding) continue;
      for (const char* locale : kLocales) {
        TUserLocale user(locale);
        EXPECT_TRUE(ReadsAsWritten(file)) << locale << " " << file.values[0];
      }
    }
  }
}
