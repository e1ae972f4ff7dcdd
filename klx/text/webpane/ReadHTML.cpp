// The reader's name tables and the lists built from them.
#include "klx/text/webpane/ReadHTML.h"

#include <memory>
#include <vector>

#include "klx/text/webpane/HtmlGlobals.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

// Turns three constant name tables into sorted lookup lists, and symbol numbers back into names
// and list positions. At start-up the builders fill one shared TReaderLists, created by whichever
// of them runs first, and shutdown deletes it. Each list line carries a pointer to its table
// entry, so a lookup goes from name to position to entry without copying. The way back uses plain
// arrays indexed by symbol, filled while the lists are built. Before the build and after shutdown
// the lookups answer null, -1 or an empty string.
struct TReaderLists {
  std::unique_ptr<TStringList> Entities;
  std::unique_ptr<TStringList> Symbols;
  std::unique_ptr<TStringList> Words;
  // The braces give zeros, and zero is a valid list position, so the array means nothing until
  // BuildReservedWordTable has filled it with -1 and entered the tags.
  std::array<std::int32_t, kSymbolCount> WordIndex{};
  // Written by both the symbol and the word builder. A number that neither table names, such as
  // 194, keeps an empty string.
  std::array<String, kSymbolCount> Names;
};

// Returns a reference to the pointer itself, so that EnsureLists and the shutdown code can set it
// through the call.
TReaderLists*& Lists() {
  static TReaderLists* lists = nullptr;
  return lists;
}

// Only the builders come through here. The accessors read Lists() directly, so asking for a list
// never creates an empty one.
TReaderLists& EnsureLists() {
  if (!Lists()) Lists() = new TReaderLists;
  return *Lists();
}

// Case must count because entity names differ by it alone: "Alpha" is 913 and "alpha" is 945. It
// is set before the names go in, so that Sort and the later Find compare in the same way.
std::unique_ptr<TStringList> NewNameList() {
  auto list = std::make_unique<TStringList>();
  list->SetCaseSensitive(true);
  return list;
}

// Entry must be the type of the table the list was built from. The stored pointer has lost its
// type, and a wrong choice would compile and misread the entry.
template <typename Entry>
const Entry* Lookup(TStringList* aList, const String& aName) {
  if (!aList) return nullptr;
  Integer index = 0;
  if (!aList->Find(aName, index)) return nullptr;
  return reinterpret_cast<const Entry*>(aList->GetObject(index));
}

// The entries are not TObjects; the cast only fits them into the list's object slot. Nothing may
// call a method on such a pointer or delete it, and it must be cast back to its entry type before
// use.
TObject* Ref(const void* aEntry) { return reinterpret_cast<TObject*>(const_cast<void*>(aEntry)); }

}  // namespace

// Names stand without the ampersand and the semicolon, so a caller must strip both before
// FindEntity. The highest code is 9830, so each one fits a single UTF-16 unit. The list keeps the
// addresses of these entries, which therefore have to live as long as the program.
const std::array<TEntity, 253> EntityTable = {{
    {u"nbsp", 160}, {u"iexcl", 161}, {u"cent", 162}, {u"pound", 163},
    {u"curren", 164}, {u"yen", 165}, {u"brvbar", 166}, {u"sect", 167},
    {u"uml", 168}, {u"copy", 169}, {u"ordf", 170}, {u"laquo", 171},
    {u"not", 172}, {u"shy", 173}, {u"reg", 174}, {u"macr", 175},
    {u"deg", 176}, {u"plusmn", 177}, {u"sup2", 178}, {u"sup3", 179},
    {u"acute", 180}, {u"micro", 181}, {u"para", 182}, {u"middot", 183},
    {u"cedil", 184}, {u"sup1", 185}, {u"ordm", 186}, {u"raquo", 187},
    {u"frac14", 188}, {u"frac12", 189}, {u"frac34", 190}, {u"iquest", 191},
    {u"Agrave", 192}, {u"Aacute", 193}, {u"Acirc", 194}, {u"Atilde", 195},
    {u"Auml", 196}, {u"Aring", 197}, {u"AElig", 198}, {u"Ccedil", 199},
    {u"Egrave", 200}, {u"Eacute", 201}, {u"Ecirc", 202}, {u"Euml", 203},
    {u"Igrave", 204}, {u"Iacute", 205}, {u"Icirc", 206}, {u"Iuml", 207},
    {u"ETH", 208}, {u"Ntilde", 209}, {u"Ograve", 210}, {u"Oacute", 211},
    {u"Ocirc", 212}, {u"Otilde", 213}, {u"Ouml", 214}, {u"times", 215},
    {u"Oslash", 216}, {u"Ugrave", 217}, {u"Uacute", 218}, {u"Ucirc", 219},
    {u"Uuml", 220}, {u"Yacute", 221}, {u"THORN", 222}, {u"szlig", 223},
    {u"agrave", 224}, {u"aacute", 225}, {u"acirc", 226}, {u"atilde", 227},
    {u"auml", 228}, {u"aring", 229}, {u"aelig", 230}, {u"ccedil", 231},
    {u"egrave", 232}, {u"eacute", 233}, {u"ecirc", 234}, {u"euml", 235},
    {u"igrave", 236}, {u"iacute", 237}, {u"icirc", 238}, {u"iuml", 239},
    {u"eth", 240}, {u"ntilde", 241}, {u"ograve", 242}, {u"oacute", 243},
    {u"ocirc", 244}, {u"otilde", 245}, {u"ouml", 246}, {u"divide", 247},
    {u"oslash", 248}, {u"ugrave", 249}, {u"uacute", 250}, {u"ucirc", 251},
    {u"uuml", 252}, {u"yacute", 253}, {u"thorn", 254}, {u"yuml", 255},
    {u"fnof", 402}, {u"Alpha", 913}, {u"Beta", 914}, {u"Gamma", 915},
    {u"Delta", 916}, {u"Epsilon", 917}, {u"Zeta", 918}, {u"Eta", 919},
    {u"Theta", 920}, {u"Iota", 921}, {u"Kappa", 922}, {u"Lambda", 923},
    {u"Mu", 924}, {u"Nu", 925}, {u"Xi", 926}, {u"Omicron", 927},
    {u"Pi", 928}, {u"Rho", 929}, {u"Sigma", 931}, {u"Tau", 932},
    {u"Upsilon", 933}, {u"Phi", 934}, {u"Chi", 935}, {u"Psi", 936},
    {u"Omega", 937}, {u"alpha", 945}, {u"beta", 946}, {u"gamma", 947},
    {u"delta", 948}, {u"epsilon", 949}, {u"zeta", 950}, {u"eta", 951},
    {u"theta", 952}, {u"iota", 953}, {u"kappa", 954}, {u"lambda", 955},
    {u"mu", 956}, {u"nu", 957}, {u"xi", 958}, {u"omicron", 959},
    {u"pi", 960}, {u"rho", 961}, {u"sigmaf", 962}, {u"sigma", 963},
    {u"tau", 964}, {u"upsilon", 965}, {u"phi", 966}, {u"chi", 967},
    {u"psi", 968}, {u"omega", 969}, {u"thetasym", 977}, {u"upsih", 978},
    {u"piv", 982}, {u"apos", 39}, {u"bull", 8226}, {u"hellip", 8230},
    {u"prime", 8242}, {u"Prime", 8243}, {u"oline", 8254}, {u"frasl", 8260},
    {u"weierp", 8472}, {u"image", 8465}, {u"real", 8476}, {u"trade", 8482},
    {u"alefsym", 8501}, {u"larr", 8592}, {u"uarr", 8593}, {u"rarr", 8594},
    {u"darr", 8595}, {u"harr", 8596}, {u"crarr", 8629}, {u"lArr", 8656},
    {u"uArr", 8657}, {u"rArr", 8658}, {u"dArr", 8659}, {u"hArr", 8660},
    {u"forall", 8704}, {u"part", 8706}, {u"exist", 8707}, {u"empty", 8709},
    {u"nabla", 8711}, {u"isin", 8712}, {u"notin", 8713}, {u"ni", 8715},
    {u"prod", 8719}, {u"sum", 8721}, {u"minus", 8722}, {u"lowast", 8727},
    {u"radic", 8730}, {u"prop", 8733}, {u"infin", 8734}, {u"ang", 8736},
    {u"and", 8743}, {u"or", 8744}, {u"cap", 8745}, {u"cup", 8746},
    {u"int", 8747}, {u"there4", 8756}, {u"sim", 8764}, {u"cong", 8773},
    {u"asymp", 8776}, {u"ne", 8800}, {u"equiv", 8801}, {u"le", 8804},
    {u"ge", 8805}, {u"sub", 8834}, {u"sup", 8835}, {u"nsub", 8836},
    {u"sube", 8838}, {u"supe", 8839}, {u"oplus", 8853}, {u"otimes", 8855},
    {u"perp", 8869}, {u"sdot", 8901}, {u"lceil", 8968}, {u"rceil", 8969},
    {u"lfloor", 8970}, {u"rfloor", 8971}, {u"lang", 9001}, {u"rang", 9002},
    {u"loz", 9674}, {u"spades", 9824}, {u"clubs", 9827}, {u"hearts", 9829},
    {u"diams", 9830}, {u"quot", 34}, {u"amp", 38}, {u"lt", 60},
    {u"gt", 62}, {u"OElig", 338}, {u"oelig", 339}, {u"Scaron", 352},
    {u"scaron", 353}, {u"Yuml", 376}, {u"circ", 710}, {u"tilde", 732},
    {u"ensp", 8194}, {u"emsp", 8195}, {u"thinsp", 8201}, {u"zwnj", 8204},
    {u"zwj", 8205}, {u"lrm", 8206}, {u"rlm", 8207}, {u"ndash", 8211},
    {u"mdash", 8212}, {u"lsquo", 8216}, {u"rsquo", 8217}, {u"sbquo", 8218},
    {u"ldquo", 8220}, {u"rdquo", 8221}, {u"bdquo", 8222}, {u"dagger", 8224},
    {u"Dagger", 8225}, {u"permil", 8240}, {u"lsaquo", 8249}, {u"rsaquo", 8250},
    {u"euro", 8364},
}};

// Start and end symbols index arrays of kSymbolCount elements and are not range-checked when these
// are filled. The highest, 242 for the end of MARK, just fits the size of 243, so a higher number
// needs a larger constant. Two tags must not share a symbol, except for kNoEndTag in the last
// column, or the one sorted later would take over the slot.
const std::array<TResWord, 90> ResWordTable = {{
    {u"HTML", 0, 10}, {u"TITLE", 1, 11}, {u"BODY", 2, 12}, {u"HEAD", 3, 13},
    {u"B", 6, 7}, {u"I", 8, 9}, {u"H", 15, 16}, {u"EM", 17, 18},
    {u"STRONG", 19, 20}, {u"U", 21, 22}, {u"CITE", 24, 26}, {u"VAR", 25, 27},
    {u"TT", 29, 33}, {u"CODE", 30, 34}, {u"KBD", 31, 35}, {u"SAMP", 32, 36},
    {u"OL", 37, 38}, {u"UL", 41, 42}, {u"DIR", 43, 44}, {u"MENU", 45, 46},
    {u"DL", 47, 48}, {u"A", 63, 64}, {u"ADDRESS", 53, 54}, {u"BLOCKQUOTE", 55, 56},
    {u"PRE", 57, 58}, {u"CENTER", 60, 61}, {u"TABLE", 78, 79}, {u"TD", 80, 81},
    {u"TH", 84, 85}, {u"CAPTION", 93, 94}, {u"FORM", 106, 107}, {u"TEXTAREA", 113, 114},
    {u"SELECT", 117, 118}, {u"OPTION", 119, 120}, {u"FONT", 123, 124}, {u"SUB", 129, 130},
    {u"SUP", 131, 132}, {u"BIG", 135, 136}, {u"SMALL", 137, 138}, {u"P", 4, 5},
    {u"MAP", 140, 141}, {u"FRAMESET", 149, 150}, {u"NOFRAMES", 153, 154}, {u"SCRIPT", 160, 161},
    {u"DIV", 163, 164}, {u"S", 165, 166}, {u"STRIKE", 167, 168}, {u"TR", 82, 83},
    {u"NOBR", 185, 186}, {u"STYLE", 190, 191}, {u"SPAN", 192, 193}, {u"COLGROUP", 206, 207},
    {u"LABEL", 213, 214}, {u"THEAD", 215, 218}, {u"TBODY", 216, 219}, {u"TFOOT", 217, 220},
    {u"OBJECT", 221, 222}, {u"DD", 49, 50}, {u"DT", 51, 52}, {u"LI", 39, 40},
    {u"FIELDSET", 102, 103}, {u"LEGEND", 104, 105}, {u"BR", 14, 72}, {u"HR", 23, 72},
    {u"IMG", 59, 72}, {u"BASE", 28, 72}, {u"BUTTON", 96, 72}, {u"INPUT", 97, 72},
    {u"SELECTED", 121, 72}, {u"BASEFONT", 127, 72}, {u"AREA", 142, 72}, {u"FRAME", 151, 72},
    {u"PAGE", 157, 72}, {u"BGSOUND", 172, 72}, {u"WRAP", 175, 72}, {u"META", 177, 72},
    {u"PANEL", 184, 72}, {u"WBR", 187, 72}, {u"LINK", 75, 72}, {u"COL", 205, 72},
    {u"PARAM", 223, 72}, {u"READONLY", 224, 72}, {u"HEADER", 227, 228}, {u"SECTION", 229, 230},
    {u"NAV", 231, 232}, {u"ARTICLE", 233, 234}, {u"ASIDE", 235, 236}, {u"FOOTER", 237, 238},
    {u"HGROUP", 239, 240}, {u"MARK", 241, 242},
}};

// A name that is both tag and attribute has the same number in both tables, as LINK has 75 and
// TITLE has 1, so both builders write the same spelling into its slot of Names. VALUE stands here
// twice, but with 98 both times, so it does not matter which entry a lookup hits.
const std::array<TSymbolRec, 85> SymbolTable = {{
    {u"HREF", 65}, {u"NAME", 66}, {u"SRC", 67}, {u"ALT", 68},
    {u"ALIGN", 69}, {u"TEXT", 73}, {u"BGCOLOR", 76}, {u"LINK", 75},
    {u"BACKGROUND", 77}, {u"COLSPAN", 86}, {u"ROWSPAN", 87}, {u"BORDER", 88},
    {u"CELLPADDING", 89}, {u"CELLSPACING", 90}, {u"VALIGN", 91}, {u"WIDTH", 92},
    {u"START", 95}, {u"VALUE", 98}, {u"TYPE", 99}, {u"CHECKBOX", 100},
    {u"RADIO", 101}, {u"METHOD", 108}, {u"ACTION", 109}, {u"CHECKED", 110},
    {u"SIZE", 111}, {u"MAXLENGTH", 112}, {u"COLS", 115}, {u"ROWS", 116},
    {u"MULTIPLE", 122}, {u"VALUE", 98}, {u"SELECTED", 121}, {u"FACE", 126},
    {u"COLOR", 125}, {u"TRANSP", 128}, {u"CLEAR", 133}, {u"ISMAP", 134},
    {u"BORDERCOLOR", 139}, {u"USEMAP", 146}, {u"SHAPE", 143}, {u"COORDS", 144},
    {u"NOHREF", 145}, {u"HEIGHT", 147}, {u"PLAIN", 148}, {u"TARGET", 152},
    {u"NORESIZE", 155}, {u"SCROLLING", 156}, {u"HSPACE", 158}, {u"LANGUAGE", 162},
    {u"FRAMEBORDER", 169}, {u"MARGINWIDTH", 170}, {u"MARGINHEIGHT", 171}, {u"LOOP", 173},
    {u"ONCLICK", 174}, {u"WRAP", 175}, {u"NOSHADE", 176}, {u"HTTP-EQUIV", 178},
    {u"CONTENT", 179}, {u"ENCTYPE", 180}, {u"VLINK", 181}, {u"OLINK", 182},
    {u"ACTIVE", 183}, {u"VSPACE", 159}, {u"CLASS", 188}, {u"ID", 189},
    {u"STYLE", 190}, {u"REL", 195}, {u"REV", 196}, {u"NOWRAP", 197},
    {u"BORDERCOLORLIGHT", 198}, {u"BORDERCOLORDARK", 199}, {u"CHARSET", 200}, {u"RATIO", 201},
    {u"TITLE", 1}, {u"ONFOCUS", 202}, {u"ONBLUR", 203}, {u"ONCHANGE", 204},
    {u"SPAN", 192}, {u"TABINDEX", 208}, {u"BGPROPERTIES", 209}, {u"DISABLED", 210},
    {u"TOPMARGIN", 211}, {u"LEFTMARGIN", 212}, {u"LABEL", 213}, {u"READONLY", 224},
    {u"MEDIA", 226},
}};

void BuildEntityTable() {
  TReaderLists& l = EnsureLists();
  // A second call leaves the list alone, so pointers already handed out stay valid.
  if (l.Entities) return;
  l.Entities = NewNameList();
  for (const TEntity& e : EntityTable) l.Entities->AddObject(e.Name, Ref(&e));
  // Sorted once after the last insertion; Find relies on this order, so a name added later would
  // need another Sort.
  l.Entities->Sort();
}

void BuildSymbolTable() {
  TReaderLists& l = EnsureLists();
  if (l.Symbols) return;
  l.Symbols = NewNameList();
  for (const TSymbolRec& s : SymbolTable) {
    l.Symbols->AddObject(s.Name, Ref(&s));
    // Entered by number rather than by list position, so the Sort below does not disturb it.
    l.Names[s.Value] = HtLowerCase(s.Name);
  }
  l.Symbols->Sort();
}

// Sorts first and only then records positions, since sorting moves the lines. "A" comes first in
// the sorted list, so its symbols 63 and 64 both get position 0 and the name "a".
void BuildReservedWordTable() {
  TReaderLists& l = EnsureLists();
  if (l.Words) return;
  l.Words = NewNameList();
  for (const TResWord& w : ResWordTable) l.Words->AddObject(w.Name, Ref(&w));
  l.Words->Sort();
  // Marks every symbol as having no tag, so that one used only by an attribute, such as 65 for
  // HREF, keeps -1.
  l.WordIndex.fill(-1);
  for (Integer p = 0; p < l.Words->GetCount(); ++p) {
    const auto* w = reinterpret_cast<const TResWord*>(l.Words->GetObject(p));
    const String lower = HtLowerCase(w->Name);
    l.WordIndex[w->Symbol] = p;
    l.Names[w->Symbol] = lower;
    // All tags without an end tag share the number 72. Entering it would leave the slot with
    // whichever of them came last, so it is skipped and 72 keeps -1 and an empty name.
    if (w->EndSym != kNoEndTag) {
      l.WordIndex[w->EndSym] = p;
      l.Names[w->EndSym] = lower;
    }
  }
}

// The list stays owned by TReaderLists: callers must not delete it or keep it past shutdown.
TStringList* EntityList() { return Lists() ? Lists()->Entities.get() : nullptr; }
TStringList* SymbolList() { return Lists() ? Lists()->Symbols.get() : nullptr; }
TStringList* ReservedWordList() { return Lists() ? Lists()->Words.get() : nullptr; }

// The result points into the constant table and is not to be freed. For tags and attributes the
// name must be given in upper case, as the tables spell it.
const TEntity* FindEntity(const String& aName) { return Lookup<TEntity>(EntityList(), aName); }
const TResWord* FindReservedWord(const String& aName) { return Lookup<TResWord>(ReservedWordList(), aName); }
const TSymbolRec* FindSymbol(const String& aName) { return Lookup<TSymbolRec>(SymbolList(), aName); }

// Start and end symbols lead to the same position, so the caller has to compare with the entry's
// EndSym to tell which of the two it holds.
std::int32_t SymbolToWordIndex(int aSymbol) {
  if (!Lists() || aSymbol < 0 || aSymbol >= kSymbolCount) return -1;
  // Without the word list the array still holds its initial zeros, which would pass for the first
  // tag, so -1 is answered instead.
  return Lists()->Words ? Lists()->WordIndex[aSymbol] : -1;
}

// An end symbol gives the bare tag name: 21 and 22 both give "u". An empty result means the number
// is out of range, unnamed or asked for before the build.
String SymbolName(int aSymbol) {
  if (!Lists() || aSymbol < 0 || aSymbol >= kSymbolCount) return {};
  return Lists()->Names[aSymbol];
}

ORV_UNIT(ReadHTML, UnitLevel::KlxText, 130,
         [] {
           BuildEntityTable();
           BuildSymbolTable();
           BuildReservedWordTable();
         },
         [] {
           delete Lists();
           // Cleared so that accessors called later in the shutdown see null and not a freed
           // object.
           Lists() = nullptr;
         });
