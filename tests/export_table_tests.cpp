// Reads the dynamic symbol table of the built library: exactly twelve names
// leave it, each in the version node LEXORN_1.0, and each underscore name is
// the same function as its plain twin.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

std::map<std::string, std::string> definedDynamicSymbols(const std::string &library) {
  const std::string command = "nm -D --defined-only '" + library + "'";
  std::FILE *pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::map<std::string, std::string> symbols; // name -> "address type"
  char line[512];
  while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    if (type == "A" && name == "LEXORN_1.0")
      continue; // the version node itself
    const std::size_t at = name.find("@@");
    symbols[name.substr(0, at)] =
        address + " " + type + (at == std::string::npos ? "" : " " + name.substr(at + 2));
  }
  if (pipe != nullptr) {
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  return symbols;
}

TEST(ExportTable, ExactlyTheTwelveNames) {
  const auto symbols = definedDynamicSymbols(LEXORN_LIBRARY_PATH);
  std::string names;
  for (const auto &symbol : symbols)
    names += symbol.first + " ";
  EXPECT_EQ(names, "_append _appendFromFile _clear _makeLexorn _sort _unique "
                   "append appendFromFile clear makeLexorn sort unique ");
  for (const char *name : {"append", "appendFromFile", "clear", "makeLexorn", "sort", "unique"}) {
    ASSERT_EQ(symbols.count(name), 1u) << name;
    std::istringstream fields(symbols.at(name));
    std::string address, type, version;
    fields >> address >> type >> version;
    EXPECT_EQ(type, "T") << name << " is code";
    EXPECT_EQ(version, "LEXORN_1.0") << name;
    EXPECT_EQ(symbols.at(std::string("_") + name), symbols.at(name)) << "same address, same node";
  }
}

// The program's own parts (the INI reader, standard input, the text to
// standard output) are not in the library at all, not even as local names.
TEST(ExportTable, NoneOfTheProgramsParts) {
  const std::string command = "nm -C --defined-only '" LEXORN_LIBRARY_PATH "'";
  std::FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string symbols;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr)
    symbols += line;
  ASSERT_EQ(pclose(pipe), 0) << command;
  if (symbols.find("lexorn::WordList") == std::string::npos)
    GTEST_SKIP() << "the library carries no symbol table (stripped)";
  for (const char *part : {"readIniWordFile", "readIniStandardInput", "loadStandardInput",
                           "writeIniText", "openStandardInput"})
    EXPECT_EQ(symbols.find(part), std::string::npos) << part;
}

} // namespace
