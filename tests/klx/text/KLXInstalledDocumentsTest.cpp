// The parsers on documents the installed Debian packages ship, compared with
// Python's parsers on the same files: the HTML manuals under /usr/share/doc
// keep their body words visible and show little else, and the XML files
// under /usr/share keep every element. The files are found when the tests
// run.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST(KLXInstalledDocumentsTest, HtmlManualsKeepTheirBodyWordsVisible) {
  if (!PythonHas("html.parser")) GTEST_SKIP() << "python3 is not installed";
  const std::vector<std::string> files = FilesUnder("/usr/share/doc", {".html", ".htm"});
  if (files.empty()) GTEST_SKIP() << "no HTML manual is installed under /usr/share/doc";
  std::map<std::string, std::unordered_map<std::string, long>> expected;
  std::istringstream lines(RunPythonOverFiles(kHtmlWords, files));
  std::unordered_map<std::string, long>* current = nullptr;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("@FILE ", 0) == 0) {
      current = &expected[line.substr(6)];
    } else if (current) {
      const size_t blank = line.find(' ');
      (*current)[line.substr(blank + 1)] += std::stol(line.substr(0, blank));
    }
  }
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
  if (!PythonHas("xml.etree.ElementTree")) GTEST_SKIP() << "python3 is not installed";
  const std::vector<std::string> files = FilesUnder("/usr/share", {".xml"});
  if (files.empty()) GTEST_SKIP() << "no XML file is installed under /usr/share";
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

}  // namespace
