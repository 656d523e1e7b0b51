// A reader of the .uni string sources, kept apart from the compiler in
// tools/strings so that the test compares the built package sets with what
// the source says rather than with the compiler's own reading of it.
#pragma once

#include <map>
#include <string>
#include <vector>

struct UniLanguage {
  std::string Tag;
  std::u16string Name;
};

struct UniString {
  std::string Name;
  unsigned Id = 0;
  std::map<std::string, std::u16string> Texts;  // by language tag
};

struct UniSource {
  std::string Error;  // empty when the file was read
  std::vector<UniLanguage> Languages;  // in #langdef order
  std::vector<UniString> Strings;      // in file order

  // The texts a package of this language must hold, string ID 1 first.
  std::vector<std::u16string> ExpectedStrings(const UniLanguage &Language) const;
};

UniSource ReadUniSource(const std::string &Path);
