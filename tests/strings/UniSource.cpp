/*
 * Reads a .uni string source into its languages and strings, as the reference that the packages'
 * bytes are compared with. ReadUniSource takes it in three steps: UTF-8 bytes to code points, code
 * points to words and quoted texts, and those to directives. The first fault ends the reading and
 * is left in Error behind the path. ExpectedStrings then lays out what one language's package
 * should hold, in ID order.
 */
#include "UniSource.h"

#include <fstream>
#include <sstream>

namespace {

// UTF-8 to UTF-32; returns false on a malformed sequence.
bool DecodeUtf8(const std::string &In, std::u32string &Out) {
  for (size_t I = 0; I < In.size();) {
    unsigned char B = static_cast<unsigned char>(In[I]);
    // The lead byte's high bits give the number of continuation bytes: 110 means one, 1110 two and
    // 11110 three. Any other byte from 0x80 up, such as a stray continuation byte, gives -1.
    int More = B < 0x80 ? 0 : (B >> 5) == 6 ? 1 : (B >> 4) == 14 ? 2 : (B >> 3) == 30 ? 3 : -1;
    if (More < 0 || In.size() - I <= static_cast<size_t>(More)) return false;
    // Keeps the lead byte's payload bits. For C3 B1 the mask is 0x1F, which leaves 3, and (3 << 6)
    // | 0x31 gives 0xF1, the letter ñ.
    char32_t C = More == 0 ? B : (B & (0x3F >> More));
    for (int K = 1; K <= More; ++K) {
      unsigned char N = static_cast<unsigned char>(In[I + K]);
      if ((N & 0xC0) != 0x80) return false;
      C = (C << 6) | (N & 0x3F);
    }
    Out.push_back(C);
    I += More + 1;
  }
  return true;
}

// For tags, names and messages, which are expected to be ASCII; anything else shows as '?'.
std::string Narrow(const std::u32string &S) {
  std::string Out;
  for (char32_t C : S) Out.push_back(C < 0x80 ? static_cast<char>(C) : '?');
  return Out;
}

// A Text holds what stood between the quotes with its escapes resolved; a Word is any other run,
// directives included.
struct Token {
  enum Kind { Word, Text } K;
  std::u32string Value;
};

bool Tokenize(const std::u32string &S, std::vector<Token> &Out, std::string &Error) {
  size_t I = 0;
  while (I < S.size()) {
    char32_t C = S[I];
    // U+FEFF, the byte order mark, counts as blank so that it does not stick to the first
    // directive.
    if (C == U' ' || C == U'\t' || C == U'\r' || C == U'\n' || C == 0xFEFF) {
      ++I;
    } else if (C == U'/' && I + 1 < S.size() && S[I + 1] == U'/') {
      while (I < S.size() && S[I] != U'\n') ++I;
    } else if (C == U'"') {
      std::u32string Text;
      for (++I;; ++I) {
        // A text cannot run over the end of its line; longer ones are written as several quoted
        // pieces.
        if (I >= S.size() || S[I] == U'\n') {
          Error = "unterminated text";
          return false;
        }
        if (S[I] == U'"') break;
        if (S[I] == U'\\') {
          if (++I >= S.size()) break;
          switch (S[I]) {
            case U'n': Text.push_back(U'\n'); break;
            case U'r': Text.push_back(U'\r'); break;
            case U't': Text.push_back(U'\t'); break;
            case U'\\': case U'"': Text.push_back(S[I]); break;
            default: Error = "bad escape"; return false;
          }
        } else {
          Text.push_back(S[I]);
        }
      }
      ++I;
      // Quoted pieces next to each other form one text.
      if (!Out.empty() && Out.back().K == Token::Text) {
        // Line breaks and comments leave no token, so pieces on separate lines are joined as well.
        Out.back().Value += Text;
      } else {
        Out.push_back({Token::Text, Text});
      }
    } else {
      std::u32string Word;
      while (I < S.size() && S[I] != U' ' && S[I] != U'\t' && S[I] != U'\r' && S[I] != U'\n' && S[I] != U'"' &&
             !(S[I] == U'/' && I + 1 < S.size() && S[I + 1] == U'/'))
        Word.push_back(S[I++]);
      // Never empty, because the branches above take each character that would end a word at once.
      // The #only loop below reads Value[0] on the strength of this.
      Out.push_back({Token::Word, Word});
    }
  }
  return true;
}

// One unit per character: code points above 0xFFFF and surrogates are refused, not split into
// pairs. Out may be partly filled when this returns false.
bool ToUcs2(const std::u32string &In, std::u16string &Out) {
  for (char32_t C : In) {
    if (C > 0xFFFF || (C >= 0xD800 && C <= 0xDFFF)) return false;
    Out.push_back(static_cast<char16_t>(C));
  }
  return true;
}

}  // namespace

// The language's name comes first, as ID 1. A language without a text for the first string
// therefore gets its name alone, as in the CIRA/MEBx set.
std::vector<std::u16string> UniSource::ExpectedStrings(const UniLanguage &Language) const {
  std::vector<std::u16string> Out{Language.Name};
  for (const UniString &S : Strings) {
    auto It = S.Texts.find(Language.Tag);
    if (It == S.Texts.end()) break;  // a language's IDs end at its first missing text
    Out.push_back(It->second);
  }
  return Out;
}

UniSource ReadUniSource(const std::string &Path) {
  UniSource Src;
  std::ifstream File(Path, std::ios::binary);
  std::stringstream Bytes;
  Bytes << File.rdbuf();
  std::u32string Chars;
  std::vector<Token> Tokens;
  if (!File || !DecodeUtf8(Bytes.str(), Chars)) {
    Src.Error = Path + ": cannot read as UTF-8";
    return Src;
  }
  if (!Tokenize(Chars, Tokens, Src.Error)) {
    Src.Error = Path + ": " + Src.Error;
    return Src;
  }

  // Returns what was read so far along with the error.
  auto Fail = [&](const std::string &Why) {
    Src.Error = Path + ": " + Why;
    return Src;
  };
  // Both tests include the bounds check, so the directives below can look ahead past the last
  // token.
  auto IsWord = [&](size_t At) { return At < Tokens.size() && Tokens[At].K == Token::Word; };
  auto IsText = [&](size_t At) { return At < Tokens.size() && Tokens[At].K == Token::Text; };
  for (size_t I = 0; I < Tokens.size();) {
    const std::u32string &Directive = Tokens[I].Value;
    if (Directive == U"#langdef" && IsWord(I + 1) && IsText(I + 2)) {
      UniLanguage L{Narrow(Tokens[I + 1].Value), {}};
      if (!ToUcs2(Tokens[I + 2].Value, L.Name)) return Fail("language name outside UCS-2");
      Src.Languages.push_back(L);
      I += 3;
    } else if (Directive == U"#string" && IsWord(I + 1) && IsWord(I + 2) && Tokens[I + 2].Value == U"#id" &&
               IsWord(I + 3)) {
      UniString S;
      S.Name = Narrow(Tokens[I + 1].Value);
      S.Id = static_cast<unsigned>(std::stoul(Narrow(Tokens[I + 3].Value)));
      Src.Strings.push_back(S);
      I += 4;
      // The words after #only are skipped up to the next directive or text; they do not affect the
      // result.
      if (IsWord(I) && Tokens[I].Value == U"#only")
        for (++I; IsWord(I) && Tokens[I].Value[0] != U'#'; ++I) {
        }
    } else if (Directive == U"#language" && !Src.Strings.empty() && IsWord(I + 1) && IsText(I + 2)) {
      std::u16string Text;
      if (!ToUcs2(Tokens[I + 2].Value, Text)) return Fail("text outside UCS-2");
      // A text belongs to the #string read last, and a second one for the same language replaces
      // the first.
      Src.Strings.back().Texts[Narrow(Tokens[I + 1].Value)] = Text;
      I += 3;
    } else {
      // Directives with missing or misplaced parts end up here too, as does a text with no
      // directive before it.
      return Fail("unexpected '" + Narrow(Directive) + "'");
    }
  }
  return Src;
}
