// The parsers on documents the installed Debian packages ship, compared with
// Python's parsers on the same files: the HTML manuals under /usr/share/doc
// keep their body words visible and show little else, and the XML files
// under /usr/share keep every element and every word of their texts. The files are found when the tests
// run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "KLXTextTestUtils.h"
#include "klx/text/KLXHTMLParser.h"
#include "klx/text/KLXSimpleXMLParser.h"
#include "platform/rtl/Streams.h"
#include "tests/support/Services.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> FilesUnder(const std::string& aRoot, const std::vector<std::string>& aExtensions) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(aRoot, fs::directory_options::skip_permission_denied, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (!it->is_regular_file(error)) continue;
    const std::string ext = it->path().extension().string();
    for (const std::string& e : aExtensions)
      if (ext == e) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool PythonHas(const std::string& aModules) {
  return std::system(("/usr/bin/python3 -c 'import " + aModules + "' >/dev/null 2>&1").c_str()) == 0;
}

// Runs a Python script over a list of files (one per line in a temporary
// file) and answers its output.
std::string RunPythonOverFiles(const std::string& aScript, const std::vector<std::string>& aFiles) {
  const std::string script = testing::TempDir() + "klx_documents.py";
  const std::string list = testing::TempDir() + "klx_documents.txt";
  std::ofstream(script) << aScript;
  {
    std::ofstream out(list);
    for (const std::string& f : aFiles) out << f << "\n";
  }
  std::string output;
  EXPECT_TRUE(RunCommand("/usr/bin/python3 -W ignore '" + script + "' '" + list + "'", output));
  return output;
}

std::unique_ptr<TKLXParsedTextList> ParseFile(TKLXParser& aParser, const std::string& aFile) {
  TFileStream stream(String(fs::path(aFile).u16string()), fmOpenRead);
  return aParser.Parse(&stream, nullptr, nullptr, nullptr, nullptr);
}

// ---- HTML ----

// The body words Python's tokenizer finds per file: "@FILE name" and then
// "count word" lines. Script, style and head content are no body words;
// words are split at tags and at ASCII blanks.
constexpr const char* kHtmlWords = R"(
import sys, re, collections, html.parser
class Words(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.skip = 0
        self.head = False
        self.words = collections.Counter()
    def handle_starttag(self, tag, attrs):
        if tag in ('script', 'style'): self.skip += 1
        elif tag == 'head': self.head = True
        elif tag == 'body': self.head = False
    def handle_endtag(self, tag):
        if tag in ('script', 'style') and self.skip: self.skip -= 1
        elif tag == 'head': self.head = False
    def handle_data(self, data):
        if self.skip or self.head: return
        for w in re.split('[ \t\n\r\f]+', data):
            if w: self.words[w] += 1
for name in open(sys.argv[1]).read().split('\n'):
    if not name: continue
    raw = open(name, 'rb').read()
    try: text = raw.decode('utf-8-sig')
    except UnicodeDecodeError: text = raw.decode('cp1252', 'replace')
    p = Words()
    p.feed(text)
    p.close()
    print('@FILE ' + name)
    for w, n in p.words.items():
        print('%d %s' % (n, w))
)";

void CollectVisibleWords(const TKLXBaseText* aNode, std::unordered_map<std::string, long>& aWords) {
  if (auto* text = dynamic_cast<const TKLXText*>(aNode)) {
    if (text->GetText() != u" ") ++aWords[Utf8(text->GetText())];
    return;
  }

  if (auto* list = dynamic_cast<const TKLXParsedTextList*>(aNode))
    for (Integer i = 0; i < list->GetCount(); ++i) CollectVisibleWords(list->GetSubItem(i), aWords);
}

using TWordCounts = std::unordered_map<std::string, long>;

// The words per file a script prints ("@FILE name", then "count word" lines).
std::map<std::string, TWordCounts> WordsPerFile(const std::string& aScript, const std::vector<std::string>& aFiles) {
  std::map<std::string, TWordCounts> words;
  std::istringstream lines(RunPythonOverFiles(aScript, aFiles));
  TWordCounts* current = nullptr;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("@FILE ", 0) == 0) {
      current = &words[line.substr(6)];
    } else if (current) {
      const size_t blank = line.find(' ');
      (*current)[line.substr(blank + 1)] += std::stol(line.substr(0, blank));
    }
  }
  return words;
}

// The words of aExpected that aShown lacks (as often as they are missing),
// and those it shows beyond them; the first few of each.
std::string MissingWords(const TWordCounts& aExpected, const TWordCounts& aShown) {
  std::string missing;
  for (const auto& [word, count] : aExpected) {
    auto it = aShown.find(word);
    if (it == aShown.end() || it->second < count) missing += " " + word;
  }
  return missing.substr(0, 300);
}

TEST(KLXInstalledDocumentsTest, HtmlManualsKeepTheirBodyWordsVisible) {
  if (!PythonHas("html.parser")) ORV_SKIP_WITHOUT_TOOL() << "python3 is not installed";
  const std::vector<std::string> files = FilesUnder("/usr/share/doc", {".html", ".htm"});
  if (files.empty()) ORV_SKIP_WITHOUT_TOOL() << "no HTML manual is installed under /usr/share/doc";
  const std::map<std::string, TWordCounts> expected = WordsPerFile(kHtmlWords, files);
  ASSERT_EQ(expected.size(), files.size());
  long allWords = 0, allVisible = 0, allShown = 0;
  for (const auto& [file, words] : expected) {
    TKLXHTMLParser parser;
    auto root = ParseFile(parser, file);
    std::unordered_map<std::string, long> ours;
    CollectVisibleWords(root.get(), ours);
    long total = 0, visible = 0;
    for (const auto& [word, count] : words) {
      total += count;
      auto it = ours.find(word);
      if (it != ours.end()) visible += std::min(count, it->second);
    }
    // Words shown that are no body words: a title, a style sheet or a
    // script read as text.
    long shown = 0;
    for (const auto& [word, count] : ours) {
      auto it = words.find(word);
      shown += std::max(0L, count - (it == words.end() ? 0L : it->second));
    }
    allWords += total;
    allVisible += visible;
    allShown += shown;
    // Each manual keeps at least 97 in 100 of its words visible; pages of
    // fewer than a hundred words (a template of place-holders) count in the
    // total only.
    if (total < 100) continue;
    EXPECT_GE(visible * 100, total * 97) << file << ": " << visible << " of " << total << " words visible";
    // And shows hardly anything else: at most one word in a hundred.
    EXPECT_LE(shown * 100, total) << file << ": " << shown << " words shown that are no body words";
  }
  std::cout << files.size() << " manuals: " << allVisible << " of " << allWords << " body words visible, "
            << allShown << " other words shown\n";
  EXPECT_GE(allVisible * 100, allWords * 97);
  EXPECT_LE(allShown * 100, allWords);
}

// Manuals Debian ships that write a "<" opening no tag in their text
// ("zpipe < foo.txt > foo.txt.z") and references without their semicolon:
// every body word shows.
TEST(KLXInstalledDocumentsTest, NamedManualsShowEveryBodyWord) {
  if (!PythonHas("html.parser")) ORV_SKIP_WITHOUT_TOOL() << "python3 is not installed";
  std::vector<std::string> files;
  for (const char* f : {"/usr/share/doc/zlib1g-dev/examples/zlib_how.html"})
    if (fs::exists(f)) files.push_back(f);
  if (files.empty()) ORV_SKIP_WITHOUT_TOOL() << "zlib1g-dev's manual is not installed";
  for (const auto& [file, words] : WordsPerFile(kHtmlWords, files)) {
    TKLXHTMLParser parser;
    auto root = ParseFile(parser, file);
    TWordCounts ours;
    CollectVisibleWords(root.get(), ours);
    EXPECT_EQ(MissingWords(words, ours), "") << file << ": body words not shown";
    EXPECT_EQ(MissingWords(ours, words), "") << file << ": words shown that are no body words";
  }
}

// ---- XML ----

// The number of elements Python's tree builder finds per file ("count name"),
// or "-1 name" when it refuses the file.
constexpr const char* kXmlElements = R"(
import sys, xml.etree.ElementTree as ET
for name in open(sys.argv[1]).read().split('\n'):
    if not name: continue
    try: print('%d %s' % (sum(1 for _ in ET.parse(name).iter()), name))
    except Exception: print('-1 ' + name)
)";

// Elements of the outline: paragraphs that begin with a start or empty tag.
long CountXmlElements(const TKLXBaseText* aNode) {
  auto* list = dynamic_cast<const TKLXParsedTextList*>(aNode);
  if (!list) return 0;
  if (dynamic_cast<const TKLXParagraph*>(aNode)) {
    const String text = NodeText(aNode);
    return text.size() > 1 && text[0] == u'<' && text[1] != u'/' && text[1] != u'!' && text[1] != u'?' ? 1 : 0;
  }
  long n = 0;
  for (Integer i = 0; i < list->GetCount(); ++i) n += CountXmlElements(list->GetSubItem(i));
  return n;
}

TEST(KLXInstalledDocumentsTest, XmlFilesKeepEveryElement) {
  if (!PythonHas("xml.etree.ElementTree")) ORV_SKIP_WITHOUT_TOOL() << "python3 is not installed";
  const std::vector<std::string> files = FilesUnder("/usr/share", {".xml"});
  if (files.empty()) ORV_SKIP_WITHOUT_TOOL() << "no XML file is installed under /usr/share";
  std::istringstream lines(RunPythonOverFiles(kXmlElements, files));
  int compared = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t blank = line.find(' ');
    const long count = std::stol(line.substr(0, blank));
    if (count < 0) continue;  // not well-formed for Python either
    const std::string file = line.substr(blank + 1);
    TKLXSimpleXMLParser parser;
    auto root = ParseFile(parser, file);
    EXPECT_EQ(CountXmlElements(root.get()), count) << file;
    ++compared;
  }
  EXPECT_GT(compared, 0);
  std::cout << compared << " XML files compared\n";
}

// The words of the texts Python's tree builder finds per file ("@FILE name",
// then "count word" lines), CDATA sections included; files it refuses are
// left out.
constexpr const char* kXmlWords = R"(
import sys, re, collections, xml.etree.ElementTree as ET
for name in open(sys.argv[1]).read().split('\n'):
    if not name: continue
    try: root = ET.parse(name).getroot()
    except Exception: continue
    words = collections.Counter(w for w in re.split('[ \t\n\r]+', ' '.join(root.itertext())) if w)
    print('@FILE ' + name)
    for w, n in words.items():
        print('%d %s' % (n, w))
)";

// The outline shows texts as the file writes them: the references of XML
// are decoded here to compare with Python's texts.
String DecodeXmlReferences(const String& s) {
  String out;
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t semicolon = s[i] == u'&' ? s.find(u';', i) : String::npos;
    if (semicolon == String::npos || semicolon - i > 10) {
      out += s[i];
      continue;
    }
    const String name = s.substr(i + 1, semicolon - i - 1);
    static const std::map<String, Char> kNamed = {
        {u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"quot", u'"'}, {u"apos", u'\''}};
    long code = -1;
    if (auto it = kNamed.find(name); it != kNamed.end()) {
      code = it->second;
    } else if (name.size() > 1 && name[0] == u'#') {
      const std::string digits = Utf8(name.substr(name[1] == u'x' ? 2 : 1));
      code = std::strtol(digits.c_str(), nullptr, name[1] == u'x' ? 16 : 10);
    }
    if (code <= 0) {
      out += s[i];
      continue;
    }
    if (code > 0xFFFF) {
      code -= 0x10000;
      out += static_cast<Char>(0xD800 + (code >> 10));
      out += static_cast<Char>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<Char>(code);
    }
    i = semicolon;
  }
  return out;
}

// The texts of the outline: paragraphs of text, and the text between a
// leaf's start and end tags.
void CollectXmlWords(const TKLXBaseText* aNode, TWordCounts& aWords) {
  auto* list = dynamic_cast<const TKLXParsedTextList*>(aNode);
  if (!list) return;
  if (!dynamic_cast<const TKLXParagraph*>(aNode)) {
    for (Integer i = 0; i < list->GetCount(); ++i) CollectXmlWords(list->GetSubItem(i), aWords);
    return;
  }
  String text = NodeText(aNode);
  if (!text.empty() && text[0] == u'<') {
    if (text.size() < 2 || text[1] == u'/' || text[1] == u'!' || text[1] == u'?') return;
    // The end of the start tag: the first ">" outside quoted values.
    size_t close = 1;
    for (Char quote = 0; close < text.size() && (quote || text[close] != u'>'); ++close) {
      const Char c = text[close];
      if (c == u'"' || c == u'\'') quote = quote == 0 ? c : (quote == c ? 0 : quote);
    }
    const size_t endTag = text.rfind(u"</");
    if (close >= text.size() || endTag == String::npos || endTag <= close) return;
    text = text.substr(close + 1, endTag - close - 1);
  }
  std::istringstream words(Utf8(DecodeXmlReferences(text)));
  for (std::string w; words >> w;) ++aWords[w];
}

TEST(KLXInstalledDocumentsTest, XmlFilesKeepEveryText) {
  if (!PythonHas("xml.etree.ElementTree")) ORV_SKIP_WITHOUT_TOOL() << "python3 is not installed";
  const std::vector<std::string> files = FilesUnder("/usr/share", {".xml"});
  if (files.empty()) ORV_SKIP_WITHOUT_TOOL() << "no XML file is installed under /usr/share";
  const std::map<std::string, TWordCounts> expected = WordsPerFile(kXmlWords, files);
  ASSERT_FALSE(expected.empty());
  long allWords = 0;
  for (const auto& [file, words] : expected) {
    TKLXSimpleXMLParser parser;
    auto root = ParseFile(parser, file);
    TWordCounts ours;
    CollectXmlWords(root.get(), ours);
    for (const auto& [word, count] : words) allWords += count;
    EXPECT_EQ(MissingWords(words, ours), "") << file << ": words of its texts not shown";
    EXPECT_EQ(MissingWords(ours, words), "") << file << ": words shown that are none of its texts";
  }
  std::cout << expected.size() << " XML files, " << allWords << " words of text compared\n";
}

}  // namespace
