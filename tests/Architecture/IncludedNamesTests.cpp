// Every file of the project includes what it uses: each name of the project's own that a file
// uses (a type, a function or variable, a namespace, a macro) is declared in the file itself or
// in a header the file reaches through its own includes. The core, the application and the tests
// compile in unity batches and under precompiled headers, where a file that forgot an include
// still compiles as long as a neighbour of its batch brought the header in: it breaks only in
// another compiler's or another batch size's build (a packager's GCC, a larger tree). Compiling
// every file alone would catch that too, at thousands of CPU-seconds; this reads the text in
// about a second.
//
// The reading is textual and errs on the side of quiet: it knows the project's own names only
// (outside libraries' names are left to the compilers), it reads a name qualified by anything but
// a project namespace as someone else's, and it counts a name as declared wherever the text
// shows a declaration of that name in the file or its includes. A source (.cpp) that uses a
// project type needs its definition among its includes; a header may do with a forward
// declaration.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {
namespace included_names_tests {

namespace fs = std::filesystem;

/// The folders that the build names as include folders, in the order a name is looked for; a
/// quoted include is first looked for beside its file.
const std::vector<std::string>& includeRoots() {
  static const std::vector<std::string> roots = {"QuarvenixCore",      "QuarvenixSigner", "Apps/Quarvenix",
                                                 "Apps/Host",          "Apps/Intents", "Apps/Widget",
                                                 "Apps/Widget/Host",   "Apps/WebExtension", "Apps/Cli", "tests"};
  return roots;
}

/// The folders holding the project's sources.
const std::vector<std::string>& sourceFolders() {
  static const std::vector<std::string> folders = {"QuarvenixCore", "QuarvenixSigner", "Apps", "OnChain",
                                                   "tests",         "bench",           "fuzz"};
  return folders;
}

enum class Kind { name, number, punct };

struct Token {
  Kind kind;
  std::string_view text;
  int line;
};

/// What one file declares and uses, read from its text.
struct FileNames {
  std::vector<std::string> includes;  // quoted includes, as written
  // Declared anywhere in the file:
  std::unordered_set<std::string> types;        // class, struct, union or enum with its body; aliases
  std::unordered_set<std::string> forwards;     // class, struct, union or enum named without a body
  std::unordered_set<std::string> values;       // functions, variables, parameters, members
  std::unordered_set<std::string> namespaces;
  std::unordered_set<std::string> macros;
  std::unordered_set<std::string> brought;  // by a using-declaration: declared here, offered by another
  std::unordered_set<std::string> locals;   // template parameters: the file's own
  // The functions and variables declared at namespace scope, which the file offers to those that
  // include it: directly in the project's namespace ("name"), or in a namespace of their own
  // ("Scope::name"), where they are called by that name.
  std::unordered_set<std::string> offeredValues;
  /// The type each function declared here returns, by the function's name, where it is a
  /// named type ("Review& latest();" gives latest → Review).
  std::unordered_map<std::string, std::unordered_set<std::string>> returns;
  /// Where a name is used: the line of its first use, and of its first use that needs its
  /// type whole (an object of it, a call of it, a member of it), or 0 for none.
  struct Use {
    int line = 0;
    int wholeLine = 0;
    /// Of a call whose result's member is used ("walletsOf(model).adding"): that result's type
    /// must be whole too.
    int throughLine = 0;
  };
  std::map<std::string, Use> uses;
};

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Namespaces of outside libraries that the project opens too (to specialise std::hash, to
/// print a value for GoogleTest): their names are not the project's.
bool isOutsideNamespace(std::string_view name) {
  return name == "std" || name == "testing" || name == "boost" || name == "nlohmann" || name == "fmt" ||
         name == "icu" || name == "Qt";
}

/// The project's own namespaces, in which a declaration is used by its bare name.
bool isProjectRoot(std::string_view name) { return name == "qx" || name == "app" || name.empty(); }

/// The words that never name a declaration's type: a name after one of these is used, not
/// declared.
bool isStatementWord(std::string_view word) {
  static const std::unordered_set<std::string_view> words = {
      "return",   "case",      "throw",     "new",      "delete",   "else",     "do",         "goto",
      "co_return", "co_yield", "co_await",  "sizeof",   "alignof",  "decltype", "typeid",     "not",
      "and",      "or",        "using",     "namespace", "template", "operator", "public",    "private",
      "protected", "static_assert", "if",   "while",    "for",      "switch",   "class",      "struct",
      "union",    "enum",      "typename",  "friend",   "emit",     "noexcept", "requires",   "concept",
      "const_cast", "static_cast", "dynamic_cast", "reinterpret_cast", "explicit", "final", "override",
      "catch",    "try",       "default",   "break",    "continue", "this",     "true",       "false",
      "nullptr",  "const",    "volatile",  "constexpr", "consteval", "constinit", "static",   "inline",
      "mutable",  "virtual",   "extern",    "thread_local",
      // nlohmann-json's coding hooks, found by argument-dependent lookup in its templates.
      "to_json", "from_json"};
  return words.contains(word);
}

/// Cuts a file's text into names, numbers and punctuation, leaving out comments, string and
/// character literals and preprocessor lines; the quoted includes and the macros a line
/// defines go into `names`. A macro's body is read as code after an end of statement.
std::vector<Token> tokenize(std::string_view text, FileNames& names) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  int line = 1;
  bool lineStart = true;
  const auto n = text.size();
  const auto skipSpaceInLine = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  while (i < n) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
      lineStart = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '\\' && i + 1 < n && text[i + 1] == '\n') {  // a continued line
      i += 2;
      ++line;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      while (i < n && text[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      i += 2;
      while (i + 1 < n && !(text[i] == '*' && text[i + 1] == '/')) {
        if (text[i] == '\n') ++line;
        ++i;
      }
      i += 2;
      continue;
    }
    if (c == '#' && lineStart) {
      ++i;
      skipSpaceInLine();
      const auto start = i;
      while (i < n && isNameChar(text[i])) ++i;
      const auto directive = text.substr(start, i - start);
      skipSpaceInLine();
      if (directive == "include" && i < n && text[i] == '"') {
        const auto end = text.find('"', i + 1);
        if (end != std::string_view::npos) names.includes.emplace_back(text.substr(i + 1, end - i - 1));
      }
      if (directive == "define") {
        const auto nameStart = i;
        while (i < n && isNameChar(text[i])) ++i;
        if (i > nameStart) names.macros.emplace(text.substr(nameStart, i - nameStart));
        // A function-like macro's parameters are its own.
        if (i < n && text[i] == '(') {
          while (i < n && text[i] != ')' && text[i] != '\n') ++i;
          if (i < n && text[i] == ')') ++i;
        }
        tokens.push_back({Kind::punct, ";", line});
        lineStart = false;
        continue;  // the body is read as code
      }
      // Any other directive: the rest of its line, continued lines included.
      while (i < n && text[i] != '\n') {
        if (text[i] == '\\' && i + 1 < n && text[i + 1] == '\n') {
          ++line;
          ++i;
        }
        ++i;
      }
      continue;
    }
    lineStart = false;
    if (isNameStart(c)) {
      const auto start = i;
      while (i < n && isNameChar(text[i])) ++i;
      const auto word = text.substr(start, i - start);
      // A string or character literal with a prefix (u8"", L'', R"(...)").
      if (i < n && (text[i] == '"' || text[i] == '\'') &&
          (word == "u8" || word == "u" || word == "U" || word == "L" || word == "R" || word == "u8R" ||
           word == "uR" || word == "UR" || word == "LR")) {
        if (word.back() == 'R' && text[i] == '"') {
          const auto open = text.find('(', i);
          if (open == std::string_view::npos) break;
          const std::string close = ")" + std::string(text.substr(i + 1, open - i - 1)) + "\"";
          const auto end = text.find(close, open);
          const auto stop = end == std::string_view::npos ? n : end + close.size();
          line += static_cast<int>(std::count(text.begin() + static_cast<long>(i), text.begin() + static_cast<long>(stop), '\n'));
          i = stop;
          tokens.push_back({Kind::number, "\"\"", line});
          continue;
        }
      } else {
        tokens.push_back({Kind::name, word, line});
        continue;
      }
    }
    if (text[i] == '"' || text[i] == '\'') {
      const char quote = text[i++];
      while (i < n && text[i] != quote && text[i] != '\n') {
        if (text[i] == '\\') ++i;
        ++i;
      }
      ++i;
      tokens.push_back({Kind::number, "\"\"", line});
      continue;
    }
    if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(text[i + 1]))) {
      const auto start = i;
      while (i < n && (isNameChar(text[i]) || text[i] == '.' ||
                       (text[i] == '\'' && i + 1 < n && isNameChar(text[i + 1])) ||
                       ((text[i] == '+' || text[i] == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E' ||
                                                               text[i - 1] == 'p' || text[i - 1] == 'P'))))
        ++i;
      tokens.push_back({Kind::number, text.substr(start, i - start), line});
      continue;
    }
    // Punctuation: the two-character marks the reading needs whole, else one character.
    static constexpr std::string_view pairs[] = {"::", "->", "&&", "==", "!=", "<=", ">=", "||", "+=", "-=",
                                                 "*=", "/=", "|=", "&=", "^=", "%="};
    std::size_t length = 1;
    for (const auto pair : pairs) {
      if (text.substr(i, 2) == pair) {
        length = 2;
        break;
      }
    }
    tokens.push_back({Kind::punct, text.substr(i, length), line});
    i += length;
  }
  return tokens;
}

bool is(const Token& token, std::string_view text) { return token.text == text; }

/// Whether the token at `at`, before a name, makes that name the one a declaration declares: a
/// type's name, a built-in type, or the marks that end a declaration's type ("T* name",
/// "T& name", "std::vector<T> name", but not "*name(" or "= &name").
bool endsADeclarationsType(const std::vector<Token>& tokens, std::size_t at) {
  const Token& before = tokens[at];
  if (before.kind == Kind::name) return !isStatementWord(before.text);
  if (is(before, ">")) return true;
  if (!is(before, "*") && !is(before, "&") && !is(before, "&&")) return false;
  while (at > 0 && (is(tokens[at], "*") || is(tokens[at], "&") || is(tokens[at], "&&"))) --at;
  const Token& type = tokens[at];
  return (type.kind == Kind::name && !isStatementWord(type.text)) || is(type, ">") ||
         type.text == "const" || type.text == "auto";
}

/// Whether the token after a name shows that name being declared.
bool followsADeclaredName(const Token& after) {
  static const std::unordered_set<std::string_view> marks = {"=", ";", "(", "{", ",", ")", "[", ":", ">"};
  return after.kind == Kind::punct && marks.contains(after.text);
}

/// Reads what one file declares and uses.
FileNames readNames(std::string_view text) {
  FileNames names;
  const auto tokens = tokenize(text, names);
  const auto count = tokens.size();
  // The kind of each open brace: true for a namespace's (or an extern "C" block's), with the
  // namespace's innermost name ("" for an anonymous one).
  std::vector<std::pair<bool, std::string>> braces;
  const auto atNamespaceScope = [&] {
    return std::all_of(braces.begin(), braces.end(), [](const auto& b) { return b.first; });
  };
  const auto innermostNamespace = [&]() -> std::string {
    for (auto b = braces.rbegin(); b != braces.rend(); ++b) {
      if (!b->second.empty() || b->first) return b->second;
    }
    return {};
  };
  bool namespaceBraceNext = false;
  std::string nextNamespace;
  // The depth of braces at which an enumeration's body is open, where each name is declared.
  std::vector<std::size_t> enumBodies;
  bool enumBraceNext = false;
  // The arguments of a GoogleTest macro name a suite and a test, no code.
  std::size_t testNamesUntil = 0;
  // Open parentheses inside the innermost brace, and whether that brace holds statements or
  // members (a list of declarators may follow a type there) rather than an initializer.
  std::vector<std::pair<int, bool>> statementBraces = {{0, true}};
  bool typeBraceNext = false;
  // The type each pointer or reference declared in this file points at ("TileButton* tile"):
  // reaching a member through it ("tile->x") needs that type whole.
  std::unordered_map<std::string, std::string> pointees;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& token = tokens[i];
    const Token* before = i > 0 ? &tokens[i - 1] : nullptr;
    const Token* after = i + 1 < count ? &tokens[i + 1] : nullptr;
    if (token.kind == Kind::punct) {
      if (is(token, "{")) {
        braces.emplace_back(namespaceBraceNext, namespaceBraceNext ? nextNamespace : std::string());
        if (enumBraceNext) enumBodies.push_back(braces.size());
        // After ")" (a function's or a statement's head), a block's word or a declaration's
        // head: statements; after "=", "(", "," or a name ("T{", "return {"): an initializer.
        static const std::unordered_set<std::string_view> blockHeads = {
            ")", "]", "else", "do", "try", "const", "override", "final", "noexcept", "mutable", ";", "{", "}", ":"};
        const bool statements = namespaceBraceNext || typeBraceNext || enumBraceNext || !before ||
                                blockHeads.contains(before->text);
        statementBraces.emplace_back(0, statements && !enumBraceNext);
        enumBraceNext = false;
        typeBraceNext = false;
        namespaceBraceNext = false;
        nextNamespace.clear();
      } else if (is(token, "}")) {
        if (!enumBodies.empty() && enumBodies.back() == braces.size()) enumBodies.pop_back();
        if (!braces.empty()) braces.pop_back();
        if (statementBraces.size() > 1) statementBraces.pop_back();
      } else if (is(token, ";")) {
        namespaceBraceNext = false;
        enumBraceNext = false;
        typeBraceNext = false;
      } else if (is(token, "(")) {
        ++statementBraces.back().first;
      } else if (is(token, ")")) {
        --statementBraces.back().first;
      }
      continue;
    }
    if (token.kind != Kind::name) continue;
    const std::string word(token.text);
    if (i < testNamesUntil) continue;
    if ((word == "TEST" || word == "TEST_F" || word == "TEST_P" || word == "TYPED_TEST" || word == "TYPED_TEST_P") &&
        after && is(*after, "(")) {
      // TEST(Suite, Name) names no code; TEST_F(Fixture, Name) uses the fixture's class.
      const bool fixture = word != "TEST";
      std::size_t j = i + 2;
      if (fixture && j < count) names.uses[std::string(tokens[j].text)].line = tokens[j].line;
      while (j < count && !is(tokens[j], ")")) ++j;
      testNamesUntil = j;
      continue;
    }
    if (!enumBodies.empty() && enumBodies.back() == braces.size()) {
      // An enumerator, or a name in its value.
      if (before && (is(*before, "{") || is(*before, ","))) {
        names.values.insert(word);
        continue;
      }
    }
    if (word == "namespace") {
      // namespace a::b {   namespace {   namespace alias = x;
      std::size_t j = i + 1;
      std::string last;
      while (j < count && (tokens[j].kind == Kind::name || is(tokens[j], "::"))) {
        if (tokens[j].kind == Kind::name && !isOutsideNamespace(tokens[j].text)) {
          names.namespaces.emplace(tokens[j].text);
          last = tokens[j].text;
        }
        ++j;
      }
      if (j < count && is(tokens[j], "{")) {
        namespaceBraceNext = true;
        // Inside qx::app, as inside qx, names are called bare.
        nextNamespace = isProjectRoot(last) ? std::string() : last;
      }
      i = j - 1;
      continue;
    }
    if (word == "extern" && after && after->kind == Kind::number && i + 2 < count && is(tokens[i + 2], "{")) {
      namespaceBraceNext = true;
      continue;
    }
    if ((word == "class" || word == "struct" || word == "union" || word == "enum") && after) {
      // enum class Name; class [[attr]] Name final : Base {
      std::size_t j = i + 1;
      if (word == "enum") {
        enumBraceNext = true;
        if (j < count && (is(tokens[j], "class") || is(tokens[j], "struct"))) ++j;
      }
      while (j < count && is(tokens[j], "[")) {  // attributes
        while (j < count && !is(tokens[j], "]")) ++j;
        ++j;
      }
      // The last name before the body, base list or end ("class QX_EXPORT Name", "struct
      // Outer::Inner {", "enum class Kind : int").
      std::size_t nameAt = count;
      while (j < count && ((tokens[j].kind == Kind::name && !is(tokens[j], "final")) || is(tokens[j], "::"))) {
        if (tokens[j].kind == Kind::name) nameAt = j;
        ++j;
      }
      if (j < count && is(tokens[j], "final")) ++j;
      if (j < count && (is(tokens[j], "{") || is(tokens[j], ":"))) typeBraceNext = true;
      if (nameAt < count && j < count) {
        const std::string declared(tokens[nameAt].text);
        if (is(tokens[j], "{") || is(tokens[j], ":")) {
          names.types.insert(declared);
        } else if (is(tokens[j], ";")) {
          names.forwards.insert(declared);
        } else if (is(tokens[j], ">") || is(tokens[j], ",") || is(tokens[j], "=")) {
          names.locals.insert(declared);  // a template's parameter: template <class T>
        }
        // Otherwise an elaborated use ("struct stat info;"): nothing declared.
      }
      if (nameAt < count) i = nameAt;
      continue;
    }
    if (word == "using" && after && after->kind == Kind::name) {
      if (i + 2 < count && is(tokens[i + 2], "=")) {
        names.types.emplace(after->text);  // using Name = ...;
      } else if (!is(*after, "namespace")) {
        // using a::b::Name;  brings Name in as declared.
        std::size_t j = i + 1;
        std::string key;
        while (j + 1 < count && (tokens[j].kind == Kind::name || is(tokens[j], "::")) && !is(tokens[j + 1], ";")) {
          if (tokens[j].kind == Kind::name) key += "::" + std::string(tokens[j].text);
          ++j;
        }
        if (j < count && tokens[j].kind == Kind::name) {
          names.brought.emplace(tokens[j].text);
          // The name it brings in is used here, by its scope.
          if (!key.empty()) {
            auto& use = names.uses[key + "::" + std::string(tokens[j].text)];
            if (use.line == 0) use.line = tokens[j].line;
          }
        }
      }
      continue;
    }
    if (word == "typedef") {
      std::size_t j = i + 1;
      while (j < count && !is(tokens[j], ";")) ++j;
      // An alias of an outside library's type ("typedef struct ssl_st SSL;") declares it here
      // without making it the project's.
      if (j > i + 1 && tokens[j - 1].kind == Kind::name) names.brought.emplace(tokens[j - 1].text);
      continue;
    }
    // A template's parameters: template <typename T, class... Ts, int N>.
    if (word == "typename" && after) {
      std::size_t j = i + 1;
      if (j < count && is(tokens[j], ".")) j += 3;  // "..." is three marks here
      if (j < count && tokens[j].kind == Kind::name) names.locals.emplace(tokens[j].text);
    }
    // A use: not a member reached through an object. A name qualified by a scope is kept with
    // its scope: it counts only where that scope is a namespace of the project's (not std::,
    // not Qt's, not a class with its nested names), which is known once every file is read.
    if (!isStatementWord(word) && !(before && (is(*before, ".") || is(*before, "->")))) {
      // The scopes before the name, outermost first: "::a::b::name".
      std::string key;
      std::size_t j = i;
      bool qualified = false;
      while (j >= 2 && is(tokens[j - 1], "::") && tokens[j - 2].kind == Kind::name) {
        key = "::" + std::string(tokens[j - 2].text) + key;
        qualified = true;
        j -= 2;
      }
      if (qualified) {
        key += "::" + word;
      } else if (!(before && is(*before, "::") && i >= 2) || !is(tokens[i - 2], ">")) {
        key = word;  // a bare name, or ::name of the global scope
      }
      if (!key.empty()) {
        auto& use = names.uses[key];
        if (use.line == 0) use.line = token.line;
        // A use that needs the type whole: an object or member of it ("T name;", "T{", "T(",
        // "T::x"); in a header "T name(" declares a function, which may return an incomplete T.
        const bool whole = after && ((after->kind == Kind::name && !(i + 2 < count && is(tokens[i + 2], "(") &&
                                                                     !isStatementWord(after->text))) ||
                                     is(*after, "{") || is(*after, "(") || is(*after, "::"));
        if (whole && use.wholeLine == 0) use.wholeLine = token.line;
        if (after && is(*after, "(") && use.throughLine == 0) {
          // The call's result reached for a member: "walletsOf(model).adding".
          int depth = 0;
          std::size_t k = i + 1;
          for (; k < count; ++k) {
            if (is(tokens[k], "(")) ++depth;
            if (is(tokens[k], ")") && --depth == 0) break;
          }
          if (k + 1 < count && (is(tokens[k + 1], ".") || is(tokens[k + 1], "->"))) use.throughLine = token.line;
        }
      }
    }
    // A declaration of this name: a type before it and a declarator's mark after it.
    if (after && (is(*after, "->") || is(*after, ".")) && !(before && (is(*before, ".") || is(*before, "->")))) {
      if (const auto pointee = pointees.find(word); pointee != pointees.end()) {
        auto& use = names.uses[pointee->second];
        if (use.line == 0) use.line = token.line;
        if (use.wholeLine == 0) use.wholeLine = token.line;
      }
    }
    const bool afterEllipsis = i >= 3 && is(tokens[i - 1], ".") && is(tokens[i - 2], ".") && is(tokens[i - 3], ".");
    if (before && after && (endsADeclarationsType(tokens, i - 1) || afterEllipsis) && followsADeclaredName(*after)) {
      names.values.insert(word);
      // An unqualified type only: "benchmark::State& state" is someone else's.
      if (i >= 2 && (is(*before, "*") || is(*before, "&")) && tokens[i - 2].kind == Kind::name &&
          !isStatementWord(tokens[i - 2].text) && !is(*after, "(") && !(i >= 3 && is(tokens[i - 3], "::")))
        pointees[word] = std::string(tokens[i - 2].text);
      if (is(*after, "(")) {
        // The type it returns: the name before any "&", "*" or "const".
        std::size_t k = i - 1;
        while (k > 0 && (is(tokens[k], "&") || is(tokens[k], "*") || is(tokens[k], "&&") || is(tokens[k], "const"))) --k;
        if (tokens[k].kind == Kind::name && !isStatementWord(tokens[k].text)) names.returns[word].emplace(tokens[k].text);
      }
      if (atNamespaceScope() && !is(*after, ",") && !is(*after, ")") && !is(*after, ":") && !is(*after, ">")) {
        const auto scope = innermostNamespace();
        names.offeredValues.insert(scope.empty() ? word : scope + "::" + word);
      }
    }
    // An init-capture or a further declarator: [name = ...], int a, b = 2.
    if (before && after && (is(*before, "[") || is(*before, ",")) && is(*after, "=")) names.values.insert(word);
    // A further declarator of a list ("double stop, hold, size;"), in statements or members and
    // outside parentheses, where a comma cannot part arguments; and a declarator after a
    // type's body ("enum class Step { ... } step = ...").
    const bool declaratorList = statementBraces.back().second && statementBraces.back().first == 0;
    if (before && after && is(*before, ",") && declaratorList &&
        (is(*after, ";") || is(*after, "{") || is(*after, "(") || is(*after, ",")))
      names.values.insert(word);
    if (before && after && is(*before, "}") && (is(*after, ";") || is(*after, "=") || is(*after, "{")))
      names.values.insert(word);
    // Structured bindings: auto [a, b] = ...; auto& [key, value] : map.
    if (word == "auto" && after) {
      std::size_t j = i + 1;
      while (j < count && (is(tokens[j], "&") || is(tokens[j], "&&") || is(tokens[j], "*"))) ++j;
      if (j < count && is(tokens[j], "[")) {
        for (++j; j < count && !is(tokens[j], "]"); ++j) {
          if (tokens[j].kind == Kind::name) names.values.emplace(tokens[j].text);
        }
      }
    }
  }
  return names;
}

/// One breach: a file uses a name its includes do not declare.
struct Missing {
  std::string file;
  int line;
  std::string name;
  std::string declaredIn;  // a header that declares it, where one does
  friend bool operator==(const Missing&, const Missing&) = default;
};

/// The project's files, each named from the source root, with their text.
using Tree = std::map<std::string, std::string>;

Tree readTree(const fs::path& source) {
  Tree tree;
  for (const auto& folder : sourceFolders()) {
    if (!fs::is_directory(source / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
      const auto extension = entry.path().extension();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      tree[fs::relative(entry.path(), source).generic_string()] = text.str();
    }
  }
  return tree;
}

bool isHeader(const std::string& path) { return path.size() > 2 && path.compare(path.size() - 2, 2, ".h") == 0; }

/// Every use in `tree` of a project name that neither the file nor anything it includes declares.
std::vector<Missing> undeclaredUses(const Tree& tree) {
  std::vector<std::string> paths;
  std::vector<FileNames> files;
  std::unordered_map<std::string, std::size_t> index;
  for (const auto& [path, text] : tree) {
    index.emplace(path, paths.size());
    paths.push_back(path);
    files.push_back(readNames(text));
  }
  const auto count = paths.size();

  // 1. Each file's includes, found beside it or under an include folder.
  std::vector<std::vector<std::size_t>> edges(count);
  for (std::size_t f = 0; f < count; ++f) {
    const auto folder = fs::path(paths[f]).parent_path();
    for (const auto& include : files[f].includes) {
      std::vector<std::string> candidates = {(folder / include).lexically_normal().generic_string()};
      for (const auto& root : includeRoots()) candidates.push_back((fs::path(root) / include).lexically_normal().generic_string());
      for (const auto& candidate : candidates) {
        if (const auto found = index.find(candidate); found != index.end()) {
          edges[f].push_back(found->second);
          break;
        }
      }
      // An include of no project file (a generated file) brings no project names.
    }
  }

  // 2. What each file reaches, itself included.
  std::vector<std::vector<bool>> reach(count, std::vector<bool>(count, false));
  for (std::size_t f = 0; f < count; ++f) {
    std::vector<std::size_t> stack = {f};
    reach[f][f] = true;
    while (!stack.empty()) {
      const auto at = stack.back();
      stack.pop_back();
      for (const auto next : edges[at]) {
        if (!reach[f][next]) {
          reach[f][next] = true;
          stack.push_back(next);
        }
      }
    }
  }

  // 3. The names the headers offer, and the files that declare each name in each way.
  enum Way { type, forward, value, space, macro, brought, scoped, ways };
  std::unordered_map<std::string, std::vector<std::size_t>> declaring[ways];
  std::unordered_map<std::string, std::size_t> offered[ways];  // the first header offering it
  for (std::size_t f = 0; f < count; ++f) {
    const auto& file = files[f];
    const std::unordered_set<std::string>* sets[ways] = {&file.types,  &file.forwards, &file.values,        &file.namespaces,
                                                         &file.macros, &file.brought,  &file.offeredValues};
    for (int way = 0; way < ways; ++way) {
      for (const auto& name : *sets[way]) declaring[way][name].push_back(f);
    }
    if (!isHeader(paths[f])) continue;
    for (const auto& name : file.types) offered[type].emplace(name, f);
    for (const auto& name : file.offeredValues) offered[value].emplace(name, f);
    for (const auto& name : file.namespaces) offered[space].emplace(name, f);
    for (const auto& name : file.macros) offered[macro].emplace(name, f);
  }
  const auto reaches = [&](int way, const std::string& name, std::size_t f) {
    const auto found = declaring[way].find(name);
    if (found == declaring[way].end()) return false;
    return std::any_of(found->second.begin(), found->second.end(), [&](std::size_t d) { return reach[f][d]; });
  };
  const auto declaresItself = [](const FileNames& file, const std::string& name) {
    return file.types.contains(name) || file.forwards.contains(name) || file.values.contains(name) ||
           file.namespaces.contains(name) || file.macros.contains(name) || file.brought.contains(name) ||
           file.locals.contains(name);
  };

  // 4. Each use against what the file reaches.
  std::vector<Missing> missing;
  for (std::size_t f = 0; f < count; ++f) {
    const auto& file = files[f];
    for (const auto& [use, at] : file.uses) {
      std::string name = use;
      std::string valueKey = use;
      if (use.rfind("::", 0) == 0) {
        // "::a::b::name": someone else's name unless every scope is a namespace of the project.
        std::vector<std::string> scopes;
        for (std::size_t at = 2;;) {
          const auto next = use.find("::", at);
          if (next == std::string::npos) {
            name = use.substr(at);
            break;
          }
          scopes.push_back(use.substr(at, next - at));
          at = next + 2;
        }
        const bool ours = std::all_of(scopes.begin(), scopes.end(), [&](const std::string& scope) {
          return isProjectRoot(scope) || (offered[space].contains(scope) && !isOutsideNamespace(scope));
        });
        if (!ours) continue;
        valueKey = isProjectRoot(scopes.back()) ? name : scopes.back() + "::" + name;
      }
      if (isProjectRoot(name)) continue;  // qx and qx::app: every file may open them
      // A qualified name means its scope's, whatever the file names so itself.
      if (use == name && declaresItself(file, name)) continue;
      std::optional<Missing> breach;
      const auto note = [&](int line, std::size_t declarer) {
        if (!breach) breach = Missing{paths[f], line, name, paths[declarer]};
      };
      bool known = false, satisfied = false;
      if (const auto offer = offered[type].find(name); offer != offered[type].end()) {
        known = true;
        if (reaches(type, name, f) || (use == name && reaches(brought, name, f)) ||
            (at.wholeLine == 0 && reaches(forward, name, f))) {
          satisfied = true;
        } else {
          note(reaches(forward, name, f) ? at.wholeLine : at.line, offer->second);
        }
      }
      if (const auto offer = offered[value].find(valueKey); offer != offered[value].end()) {
        known = true;
        // A name of a namespace of its own ("Fmt::money") is declared only in that namespace; a
        // bare one anywhere (a member or a local of the same name hides it).
        const bool declared = valueKey != name ? reaches(scoped, valueKey, f)
                                               : reaches(value, name, f) || reaches(type, name, f);
        // A using-declaration brings a name in for its bare uses only.
        const bool bare = use == name;
        if (declared || (bare && reaches(brought, name, f))) {
          satisfied = true;
        } else {
          note(at.line, offer->second);
        }
        // A member of what the call returns needs that type whole.
        if (declared && at.throughLine != 0) {
          std::set<std::string> returned;
          bool whole = false;
          for (const auto d : declaring[value][name]) {
            if (!reach[f][d]) continue;
            const auto found = files[d].returns.find(name);
            if (found == files[d].returns.end()) continue;
            for (const auto& t : found->second) {
              returned.insert(t);
              if (!offered[type].contains(t) || reaches(type, t, f) || reaches(brought, t, f)) whole = true;
            }
          }
          if (!returned.empty() && !whole) {
            const auto& t = *returned.begin();
            missing.push_back({paths[f], at.throughLine, t, paths[offered[type].at(t)]});
          }
        }
      }
      for (int way : {space, macro}) {
        if (const auto offer = offered[way].find(name); offer != offered[way].end()) {
          known = true;
          // A member or variable of that name hides the namespace or the macro's meaning.
          if (reaches(way, name, f) || reaches(value, name, f)) {
            satisfied = true;
          } else {
            note(at.line, offer->second);
          }
        }
      }
      if (known && !satisfied && breach) missing.push_back(*breach);
    }
  }
  std::sort(missing.begin(), missing.end(), [](const Missing& a, const Missing& b) {
    return std::tie(a.file, a.line, a.name) < std::tie(b.file, b.line, b.name);
  });
  return missing;
}

void PrintTo(const Missing& m, std::ostream* out) { *out << m.file << ":" << m.line << " " << m.name; }

std::string describe(const std::vector<Missing>& missing) {
  std::ostringstream text;
  for (const auto& m : missing) {
    text << "\n  " << m.file << ":" << m.line << " uses " << m.name << ", which its includes do not declare (" << m.declaredIn
         << " does)";
  }
  return text.str();
}

TEST(IncludedNames, EveryFileIncludesWhatItUses) {
  const char* source = std::getenv("QX_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "QX_SOURCE_DIR is not set";
  const auto tree = readTree(source);
  ASSERT_GT(tree.size(), 1000u) << "the project's files were not found under QX_SOURCE_DIR";
  const auto missing = undeclaredUses(tree);
  EXPECT_TRUE(missing.empty()) << missing.size()
                               << " uses of names that the file's own includes do not declare; it compiles only "
                                  "where a neighbour of its unity batch brings them (include the header that "
                                  "declares each):"
                               << describe(missing);
}

// The reading on a small made tree: each kind of breach is found, and what is declared in
// another way (a local, a member, someone else's namespace, a comment) is not taken for one.
TEST(IncludedNamesCheck, FindsEachKindOfBreachAndOnlyThose) {
  Tree tree;
  tree["QuarvenixCore/Records/Suggestion.h"] =
      "#pragma once\nnamespace qx {\nstruct Suggestion {\n  int count = 0;\n};\n}\n";
  tree["QuarvenixCore/Records/Review.h"] =
      "#pragma once\n#include <vector>\nnamespace qx {\nstruct Suggestion;\nstruct Review {\n"
      "  std::vector<Suggestion> suggested;\n  struct FirstLook { int days; };\n};\n"
      "Suggestion strongest(const Review& review);\n}\n";
  tree["QuarvenixCore/Foundation/Fmt.h"] =
      "#pragma once\n#define QX_PERCENT(x) ((x) * 100)\nnamespace qx {\nnamespace Fmt {\n"
      "std::string money(double value);\n}\ndouble clampShare(double share);\n}\n";
  tree["Apps/Quarvenix/Onboarding/Needs.h"] =
      "#pragma once\n#include \"Records/Review.h\"\nnamespace qx::app {\n"
      "void suggest(const Suggestion& suggestion);\n}\n";
  // 1. Through its includes: the definition, a namespace's function, a nested type, a macro.
  tree["Apps/Quarvenix/Onboarding/Good.cpp"] =
      "#include \"Onboarding/Needs.h\"\n#include \"Records/Suggestion.h\"\n#include \"Foundation/Fmt.h\"\n"
      "namespace qx::app {\nvoid show(const Review& review) {\n  Suggestion made{3};\n  suggest(made);\n"
      "  Review::FirstLook look{2};\n  auto text = Fmt::money(QX_PERCENT(clampShare(0.2)));\n}\n}\n";
  // 2. A type its includes only name ahead, used whole; a namespace's function, a bare function
  // and a macro of a header it does not include.
  tree["Apps/Quarvenix/Onboarding/Bad.cpp"] =
      "#include \"Onboarding/Needs.h\"\n"
      "namespace qx::app {\nvoid show() {\n  Suggestion made{3};\n  suggest(made);\n"
      "  auto text = Fmt::money(1);\n  double share = clampShare(0.2);\n  int percent = QX_PERCENT(2);\n}\n}\n";
  // 3. Named ahead and only passed on; names of others (std::, a member, a local, a qualified
  // name of an outside namespace, a comment, a string, a test's suite): nothing is missing.
  tree["Apps/Quarvenix/Onboarding/Quiet.cpp"] =
      "#include \"Onboarding/Needs.h\"\n"
      "// Suggestion, Fmt::money and clampShare named in a comment\n"
      "namespace qx::app {\nvoid pass(const Suggestion& suggestion) { suggest(suggestion); }\n"
      "void other(Widget& widget) {\n  const double clampShare = 0.5;\n  widget.money(clampShare);\n"
      "  other::Fmt::money();\n  std::clampShare(1);\n  const char* text = \"Suggestion{} QX_PERCENT\";\n}\n"
      "TEST(Suggestion, Fmt) {}\n}\n";
  // 5. A capability reached through its accessor, whose header names it only ahead: a member
  // of what the accessor returns needs the capability's definition; a namespace's constant
  // is not declared by a bare one of the same name.
  tree["Apps/Quarvenix/Model/Wallets/WalletsModel.h"] =
      "#pragma once\nnamespace qx::app {\nclass WalletsModel {\n public:\n  bool adding = false;\n};\n}\n";
  tree["Apps/Quarvenix/Model/ModelGround.h"] =
      "#pragma once\nnamespace qx::app {\nclass AppModel;\nclass WalletsModel;\n"
      "WalletsModel& walletsOf(AppModel& model);\nconstexpr double kDay = 86400;\nnamespace Fmt {\n"
      "constexpr double kWeek = 7;\n}\n}\n";
  tree["Apps/Quarvenix/Shell/Menu.cpp"] =
      "#include \"Model/ModelGround.h\"\nnamespace qx::app {\nvoid add(AppModel& m) {\n"
      "  bool* flag = &walletsOf(m).adding;\n  pass(walletsOf(m));\n  double week = Fmt::kWeek, day = kDay;\n"
      "  double spans = qx::test::kSpan;\n}\n}\n";
  tree["tests/support/Spans.h"] = "#pragma once\nnamespace qx::test {\nconstexpr double kSpan = 2;\n}\n";
  tree["tests/support/Lengths.h"] = "#pragma once\nnamespace qx::app {\nconstexpr double kSpan = 3;\n}\n";
  tree["tests/Shell/MenuTests.cpp"] =
      "#include \"support/Lengths.h\"\nnamespace qx::app {\ndouble a = kSpan, b = qx::test::kSpan;\n}\n";
  tree["tests/Shell/UsingTests.cpp"] = "#include \"support/Lengths.h\"\nusing qx::test::kSpan;\n";

  // 6. A member reached through a pointer of a type its includes only name ahead.
  tree["Apps/Quarvenix/Shell/Tiles.cpp"] =
      "#include \"Onboarding/Ahead.h\"\nnamespace qx {\nint count(Suggestion* tile) {\n  return tile->count;\n}\n}\n";

  // 4. A header that names a type ahead and returns it from a declaration.
  tree["Apps/Quarvenix/Onboarding/Ahead.h"] =
      "#pragma once\nnamespace qx {\nstruct Suggestion;\nSuggestion best();\n"
      "const Suggestion& first();\n}\n";

  const auto missing = undeclaredUses(tree);
  EXPECT_EQ(missing, (std::vector<Missing>{
                         {"Apps/Quarvenix/Onboarding/Bad.cpp", 4, "Suggestion", "QuarvenixCore/Records/Suggestion.h"},
                         {"Apps/Quarvenix/Onboarding/Bad.cpp", 6, "Fmt", "Apps/Quarvenix/Model/ModelGround.h"},
                         {"Apps/Quarvenix/Onboarding/Bad.cpp", 6, "money", "QuarvenixCore/Foundation/Fmt.h"},
                         {"Apps/Quarvenix/Onboarding/Bad.cpp", 7, "clampShare", "QuarvenixCore/Foundation/Fmt.h"},
                         {"Apps/Quarvenix/Onboarding/Bad.cpp", 8, "QX_PERCENT", "QuarvenixCore/Foundation/Fmt.h"},
                         {"Apps/Quarvenix/Shell/Menu.cpp", 4, "WalletsModel", "Apps/Quarvenix/Model/Wallets/WalletsModel.h"},
                         {"Apps/Quarvenix/Shell/Menu.cpp", 7, "kSpan", "tests/support/Spans.h"},
                         {"Apps/Quarvenix/Shell/Menu.cpp", 7, "test", "tests/support/Spans.h"},
                         {"Apps/Quarvenix/Shell/Tiles.cpp", 4, "Suggestion", "QuarvenixCore/Records/Suggestion.h"},
                         {"tests/Shell/MenuTests.cpp", 3, "kSpan", "tests/support/Spans.h"},
                         {"tests/Shell/MenuTests.cpp", 3, "test", "tests/support/Spans.h"},
                         {"tests/Shell/UsingTests.cpp", 2, "kSpan", "tests/support/Spans.h"},
                         {"tests/Shell/UsingTests.cpp", 2, "test", "tests/support/Spans.h"},
                     }))
      << describe(missing);
}

TEST(IncludedNamesCheck, ReadsPastLiteralsAndFollowsIncludesBesideAndUnderTheRoots) {
  Tree tree;
  tree["QuarvenixCore/Foundation/Hex.h"] = "#pragma once\nnamespace qx {\nstruct Hex {};\n}\n";
  tree["QuarvenixCore/Foundation/Wrap.h"] = "#pragma once\n#include \"Hex.h\"\n";
  tree["tests/Foundation/HexSupport.h"] = "#pragma once\n#include \"Foundation/Wrap.h\"\n";
  // A raw string with quotes and braces, a character literal, digit separators, a continued
  // comment: none of them hides the use after them or opens a scope.
  tree["tests/Foundation/HexTests.cpp"] =
      "#include \"HexSupport.h\"\nconst char* raw = R\"x(\"{ Hex }\")x\";\nchar c = '{';\n"
      "int n = 1'000'000;\n// a comment \\\n continued { \nqx::Hex value{};\n";
  tree["tests/Foundation/Lost.cpp"] = "const char* raw = R\"(})\";\nqx::Hex value{};\n";
  const auto missing = undeclaredUses(tree);
  EXPECT_EQ(missing, (std::vector<Missing>{{"tests/Foundation/Lost.cpp", 2, "Hex", "QuarvenixCore/Foundation/Hex.h"}}))
      << describe(missing);
}

}  // namespace included_names_tests
}  // namespace
