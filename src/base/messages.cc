/*
 * Holds the command-line messages and switch letters in both languages. The constructor copies
 * constant rows into the tables; the lookups then only read them, and the methods that change a
 * text work on a copy.
 */
#include "base/messages.h"

namespace velor {

namespace {

int Index(Language language) { return language == Language::kEnglish ? 0 : 1; }

}  // namespace

Messages::Messages() {
  static constexpr std::string_view kRows[7][2] = {
      {"Already have filename!", "Filename schon eingegeben!"},
      {"Filename more than 12 characters!", "Filename mehr als 12 Character!"},
      {"Bad date input (missing \":\")", "Datum ist falsch! (\":\" fehlt)"},
      {"Bad date input", "Datum ist falsch!"},
      {"Bad parameter", "Falsche Parameter eingegeben!"},
      {"Already have the x switch!", "Der x-Parameter wurde schon eingegeben!"},
      {"Cannot mix the x and O switches!", "\"A\" darf nicht mit \"x\" eingegeben werden"},
  };
  static constexpr char kLetters[6][2] = {
      {'A', 'N'}, {'B', 'V'}, {'O', 'A'}, {'T', 'Z'}, {'F', 'F'}, {'K', 'K'},
  };
  for (int row = 0; row < 7; ++row) {
    // Set cuts at 40 characters, and the German kCannotMix row already fills all 40.
    for (int lang = 0; lang < 2; ++lang) rows_[row][lang].Set(kRows[row][lang]);
  }
  for (int kind = 0; kind < 6; ++kind) {
    for (int lang = 0; lang < 2; ++lang) letters_[kind][lang] = kLetters[kind][lang];
  }
}

const MessageText& Messages::Get(ParseMessage row, Language language) const {
  // Rows count from 1, the array from 0.
  return rows_[static_cast<int>(row) - 1][Index(language)];
}

// Overwrites the date word in place with one of equal length: "date" at positions 5 to 8, or
// "Datum" at 1 to 5, where " Zeit" needs its leading blank.
MessageText Messages::BadTime(Language language) const {
  MessageText text = Get(ParseMessage::kBadDate, language);
  if (language == Language::kEnglish) {
    const std::string_view word = "time";
    for (std::size_t i = 0; i < word.size(); ++i) text.SetAt(5 + i, word[i]);
  } else {
    const std::string_view word = " Zeit";
    for (std::size_t i = 0; i < word.size(); ++i) text.SetAt(1 + i, word[i]);
  }
  return text;
}

// The positions are those of the "x" in the constructor's texts, so rewording a row means changing
// them here. Other rows come back unchanged.
MessageText Messages::WithLetter(ParseMessage row, Language language, char letter) const {
  MessageText text = Get(row, language);
  const bool english = language == Language::kEnglish;
  if (row == ParseMessage::kSwitchTwice) {
    text.SetAt(english ? 18 : 5, letter);
  } else if (row == ParseMessage::kCannotMix) {
    text.SetAt(english ? 16 : 21, letter);
  }
  return text;
}

char Messages::Letter(SwitchKind kind, Language language) const {
  return letters_[static_cast<int>(kind)][Index(language)];
}

}  // namespace velor
