// The named character references of HTML.
#include "klx/core/KLXHTMLEntityNames.h"

#include <string>
#include <unordered_map>

namespace {

// In code order.
const TKLXNamedEntity kEntities[] = {
    {u"quot", 34}, {u"amp", 38}, {u"apos", 39}, {u"lt", 60}, {u"gt", 62}, {u"nbsp", 160}, {u"iexcl", 161},
    {u"cent", 162}, {u"pound", 163}, {u"curren", 164}, {u"yen", 165}, {u"brvbar", 166}, {u"sect", 167},
    {u"uml", 168}, {u"copy", 169}, {u"ordf", 170}, {u"laquo", 171}, {u"not", 172}, {u"shy", 173}, {u"reg", 174},
    {u"macr", 175}, {u"deg", 176}, {u"plusmn", 177}, {u"sup2", 178}, {u"sup3", 179}, {u"acute", 180},
    {u"micro", 181}, {u"para", 182}, {u"middot", 183}, {u"cedil", 184}, {u"sup1", 185}, {u"ordm", 186},
    {u"raquo", 187}, {u"frac14", 188}, {u"frac12", 189}, {u"frac34", 190}, {u"iquest", 191}, {u"Agrave", 192},
    {u"Aacute", 193}, {u"Acirc", 194}, {u"Atilde", 195}, {u"Auml", 196}, {u"Aring", 197}, {u"AElig", 198},
    {u"Ccedil", 199}, {u"Egrave", 200}, {u"Eacute", 201}, {u"Ecirc", 202}, {u"Euml", 203}, {u"Igrave", 204},
    {u"Iacute", 205}, {u"Icirc", 206}, {u"Iuml", 207}, {u"ETH", 208}, {u"Ntilde", 209}, {u"Ograve", 210},
    {u"Oacute", 211}, {u"Ocirc", 212}, {u"Otilde", 213}, {u"Ouml", 214}, {u"times", 215}, {u"Oslash", 216},
    {u"Ugrave", 217}, {u"Uacute", 218}, {u"Ucirc", 219}, {u"Uuml", 220}, {u"Yacute", 221}, {u"THORN", 222},
    {u"szlig", 223}, {u"agrave", 224}, {u"aacute", 225}, {u"acirc", 226}, {u"atilde", 227}, {u"auml", 228},
    {u"aring", 229}, {u"aelig", 230}, {u"ccedil", 231}, {u"egrave", 232}, {u"eacute", 233}, {u"ecirc", 234},
    {u"euml", 235}, {u"igrave", 236}, {u"iacute", 237}, {u"icirc", 238}, {u"iuml", 239}, {u"eth", 240},
    {u"ntilde", 241}, {u"ograve", 242}, {u"oacute", 243}, {u"ocirc", 244}, {u"otilde", 245}, {u"ouml", 246},
    {u"divide", 247}, {u"oslash", 248}, {u"ugrave", 249}, {u"uacute", 250}, {u"ucirc", 251}, {u"uuml", 252},
    {u"yacute", 253}, {u"thorn", 254}, {u"yuml", 255}, {u"OElig", 338}, {u"oelig", 339}, {u"Scaron", 352},
    {u"scaron", 353}, {u"Yuml", 376}, {u"fnof", 402}, {u"circ", 710}, {u"tilde", 732}, {u"Alpha", 913},
    {u"Beta", 914}, {u"Gamma", 915}, {u"Delta", 916}, {u"Epsilon", 917}, {u"Zeta", 918}, {u"Eta", 919},
    {u"Theta", 920}, {u"Iota", 921}, {u"Kappa", 922}, {u"Lambda", 923}, {u"Mu", 924}, {u"Nu", 925}, {u"Xi", 926},
    {u"Omicron", 927}, {u"Pi", 928}, {u"Rho", 929}, {u"Sigma", 931}, {u"Tau", 932}, {u"Upsilon", 933},
    {u"Phi", 934}, {u"Chi", 935}, {u"Psi", 936}, {u"Omega", 937}, {u"alpha", 945}, {u"beta", 946}, {u"gamma", 947},
    {u"delta", 948}, {u"epsilon", 949}, {u"zeta", 950}, {u"eta", 951}, {u"theta", 952}, {u"iota", 953},
    {u"kappa", 954}, {u"lambda", 955}, {u"mu", 956}, {u"nu", 957}, {u"xi", 958}, {u"omicron", 959}, {u"pi", 960},
    {u"rho", 961}, {u"sigmaf", 962}, {u"sigma", 963}, {u"tau", 964}, {u"upsilon", 965}, {u"phi", 966},
    {u"chi", 967}, {u"psi", 968}, {u"omega", 969}, {u"thetasym", 977}, {u"upsih", 978}, {u"piv", 982},
    {u"ensp", 8194}, {u"emsp", 8195}, {u"thinsp", 8201}, {u"zwnj", 8204}, {u"zwj", 8205}, {u"lrm", 8206},
    {u"rlm", 8207}, {u"ndash", 8211}, {u"mdash", 8212}, {u"lsquo", 8216}, {u"rsquo", 8217}, {u"sbquo", 8218},
    {u"ldquo", 8220}, {u"rdquo", 8221}, {u"bdquo", 8222}, {u"dagger", 8224}, {u"Dagger", 8225}, {u"bull", 8226},
    {u"hellip", 8230}, {u"permil", 8240}, {u"prime", 8242}, {u"Prime", 8243}, {u"lsaquo", 8249}, {u"rsaquo", 8250},
    {u"oline", 8254}, {u"frasl", 8260}, {u"euro", 8364}, {u"image", 8465}, {u"weierp", 8472}, {u"real", 8476},
    {u"trade", 8482}, {u"alefsym", 8501}, {u"larr", 8592}, {u"uarr", 8593}, {u"rarr", 8594}, {u"darr", 8595},
    {u"harr", 8596}, {u"crarr", 8629}, {u"lArr", 8656}, {u"uArr", 8657}, {u"rArr", 8658}, {u"dArr", 8659},
    {u"hArr", 8660}, {u"forall", 8704}, {u"part", 8706}, {u"exist", 8707}, {u"empty", 8709}, {u"nabla", 8711},
    {u"isin", 8712}, {u"notin", 8713}, {u"ni", 8715}, {u"prod", 8719}, {u"sum", 8721}, {u"minus", 8722},
    {u"lowast", 8727}, {u"radic", 8730}, {u"prop", 8733}, {u"infin", 8734}, {u"ang", 8736}, {u"and", 8743},
    {u"or", 8744}, {u"cap", 8745}, {u"cup", 8746}, {u"int", 8747}, {u"there4", 8756}, {u"sim", 8764},
    {u"cong", 8773}, {u"asymp", 8776}, {u"ne", 8800}, {u"equiv", 8801}, {u"le", 8804}, {u"ge", 8805},
    {u"sub", 8834}, {u"sup", 8835}, {u"nsub", 8836}, {u"sube", 8838}, {u"supe", 8839}, {u"oplus", 8853},
    {u"otimes", 8855}, {u"perp", 8869}, {u"sdot", 8901}, {u"lceil", 8968}, {u"rceil", 8969}, {u"lfloor", 8970},
    {u"rfloor", 8971}, {u"lang", 9001}, {u"rang", 9002}, {u"loz", 9674}, {u"spades", 9824}, {u"clubs", 9827},
    {u"hearts", 9829}, {u"diams", 9830},
};

// The capital spellings HTML defines as well.
const TKLXNamedEntity kCapitals[] = {{u"AMP", 38}, {u"COPY", 169}, {u"GT", 62}, {u"LT", 60}, {u"QUOT", 34}, {u"REG", 174}, {u"TRADE", 8482}};

}  // namespace

// The returned reference is to one list built on the first call and kept until static destruction,
// so callers may hold it and its entries without copying. A code can occur twice, as with "amp"
// and "AMP" for 38; a caller going from code to name has to choose, and a search from the front
// meets the lower-case spelling first.
const std::vector<TKLXNamedEntity>& KLXNamedEntities() {
  // The language runs this initialiser once, even when several threads make the first call
  // together; later calls only read the list.
  static const std::vector<TKLXNamedEntity> all = [] {
    std::vector<TKLXNamedEntity> v(std::begin(kEntities), std::end(kEntities));
    // The capitals go behind the main table, so the joined list is not in code order: after
    // "diams" (9830) comes "AMP" (38). A binary search by code would fail on it.
    v.insert(v.end(), std::begin(kCapitals), std::end(kCapitals));
    return v;
  }();
  return all;
}

// The name is passed bare, without the ampersand and semicolon: "hellip" gives 8230, while
// "&hellip;" is not found. It may be a slice of a larger text, since the view carries its own
// length and needs no terminator.
bool KLXFindNamedEntity(std::u16string_view aName, char16_t& aCode) {
  // The keys are views, not copies of the names. They stay valid because they point at the string
  // literals of the tables, which live as long as the program; a name held in a temporary buffer
  // could not be added this way.
  static const std::unordered_map<std::u16string_view, char16_t> byName = [] {
    std::unordered_map<std::u16string_view, char16_t> m;
    // An emplace leaves an existing key alone, so if a name were listed twice the earlier entry
    // would win, and the main table comes before the capitals.
    for (const TKLXNamedEntity& e : KLXNamedEntities()) m.emplace(e.Name, e.Code);
    return m;
  }();
  // The match is exact, with no folding of case: "Uuml" finds 220 and "uuml" 252, "AMP" finds 38,
  // but "Amp" finds nothing.
  const auto it = byName.find(aName);
  // On a miss, which includes an empty name, aCode keeps the value the caller gave it, so it may
  // be used only after a true result.
  if (it == byName.end()) return false;
  // One char16_t holds any code in the tables, the largest being 9830, so no surrogate pair is
  // needed.
  aCode = it->second;
  return true;
}
