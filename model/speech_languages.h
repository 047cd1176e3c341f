#pragma once
// The languages that speech recognition accepts: the code handed to whisper.cpp, whisper.cpp's
// language id for it (-1 for "auto") and a lower-case English name.

#include <map>
#include <string>
#include <utility>
#include <vector>

// code -> (whisper language id, English name); iterates in ascending byte order of the codes.
using SpeechLanguageTable = std::map<std::string, std::pair<int, std::string>>;

// The one table: 101 rows, "auto" (-1) and the 100 languages 0..99 of the linked whisper.cpp.
const SpeechLanguageTable &speechLanguageTable();

// The codes ordered by language id: "auto" first, then the languages 0..99.
std::vector<std::string> speechLanguageCodesById();

// The code of a language id; empty when the table has none.
std::string speechLanguageCodeForId(int id);
