// The regular-expression library of the Keyflow masks: a pattern and a value,
// both as stored in a form or a table (Windows-1252 text), separated by the
// first line break; the byte after the pattern's line break, when odd, asks
// for a match that ignores case. The library is linked in as it is loaded.
#include <cstring>
#include <string>

extern "C" int RegexMatch(const char* pattern, int ignoreCase, const char* value);
extern "C" int RegexSyntaxValid(const char* pattern);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The library takes zero-terminated texts: a zero byte ends them as it would.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  const std::string pattern = input.substr(0, cut);
  const std::string rest = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  const bool ignoreCase = !rest.empty() && (static_cast<unsigned char>(rest[0]) & 1) != 0;
  const std::string value = rest.empty() ? rest : rest.substr(1);
  RegexSyntaxValid(pattern.c_str());
  RegexMatch(pattern.c_str(), ignoreCase ? 1 : 0, value.c_str());
  return 0;
}
