/*
 * Maps language codes to numeric ids and English names in one constant table, and answers the
 * reverse questions from it. The map is keyed by code, so both id-based functions walk its rows
 * instead of keeping a second index. A changed row therefore reaches every lookup here without
 * further edits.
 */
#include "model/speech_languages.h"

#include <algorithm>

// The table is built on the first call, and C++ makes that initialization happen once even when
// threads race for it. The reference stays valid until the program's static objects are destroyed.
const SpeechLanguageTable &speechLanguageTable()
{
    // A new row needs an unused code and an unused id. The map holds one row per code, so a
    // repeated code would lose a row without an error, and a repeated id would leave
    // speechLanguageCodeForId() returning just the first match in code order.
    static const SpeechLanguageTable table{
        {"auto", {-1, "auto"}},
        {"en", {0, "english"}},
        {"zh", {1, "chinese"}},
        {"de", {2, "german"}},
        {"es", {3, "spanish"}},
        {"ru", {4, "russian"}},
        {"ko", {5, "korean"}},
        {"fr", {6, "french"}},
        {"ja", {7, "japanese"}},
        {"pt", {8, "portuguese"}},
        {"tr", {9, "turkish"}},
        {"pl", {10, "polish"}},
        {"ca", {11, "catalan"}},
        {"nl", {12, "dutch"}},
        {"ar", {13, "arabic"}},
        {"sv", {14, "swedish"}},
        {"it", {15, "italian"}},
        {"id", {16, "indonesian"}},
        {"hi", {17, "hindi"}},
        {"fi", {18, "finnish"}},
        {"vi", {19, "vietnamese"}},
        {"he", {20, "hebrew"}},
        {"uk", {21, "ukrainian"}},
        {"el", {22, "greek"}},
        {"ms", {23, "malay"}},
        {"cs", {24, "czech"}},
        {"ro", {25, "romanian"}},
        {"da", {26, "danish"}},
        {"hu", {27, "hungarian"}},
        {"ta", {28, "tamil"}},
        {"no", {29, "norwegian"}},
        {"th", {30, "thai"}},
        {"ur", {31, "urdu"}},
        {"hr", {32, "croatian"}},
        {"bg", {33, "bulgarian"}},
        {"lt", {34, "lithuanian"}},
        {"la", {35, "latin"}},
        {"mi", {36, "maori"}},
        {"ml", {37, "malayalam"}},
        {"cy", {38, "welsh"}},
        {"sk", {39, "slovak"}},
        {"te", {40, "telugu"}},
        {"fa", {41, "persian"}},
        {"lv", {42, "latvian"}},
        {"bn", {43, "bengali"}},
        {"sr", {44, "serbian"}},
        {"az", {45, "azerbaijani"}},
        {"sl", {46, "slovenian"}},
        {"kn", {47, "kannada"}},
        {"et", {48, "estonian"}},
        {"mk", {49, "macedonian"}},
        {"br", {50, "breton"}},
        {"eu", {51, "basque"}},
        {"is", {52, "icelandic"}},
        {"hy", {53, "armenian"}},
        {"ne", {54, "nepali"}},
        {"mn", {55, "mongolian"}},
        {"bs", {56, "bosnian"}},
        {"kk", {57, "kazakh"}},
        {"sq", {58, "albanian"}},
        {"sw", {59, "swahili"}},
        {"gl", {60, "galician"}},
        {"mr", {61, "marathi"}},
        {"pa", {62, "punjabi"}},
        {"si", {63, "sinhala"}},
        {"km", {64, "khmer"}},
        {"sn", {65, "shona"}},
        {"yo", {66, "yoruba"}},
        {"so", {67, "somali"}},
        {"af", {68, "afrikaans"}},
        {"oc", {69, "occitan"}},
        {"ka", {70, "georgian"}},
        {"be", {71, "belarusian"}},
        {"tg", {72, "tajik"}},
        {"sd", {73, "sindhi"}},
        {"gu", {74, "gujarati"}},
        {"am", {75, "amharic"}},
        {"yi", {76, "yiddish"}},
        {"lo", {77, "lao"}},
        {"uz", {78, "uzbek"}},
        {"fo", {79, "faroese"}},
        {"ht", {80, "haitian creole"}},
        {"ps", {81, "pashto"}},
        {"tk", {82, "turkmen"}},
        {"nn", {83, "nynorsk"}},
        {"mt", {84, "maltese"}},
        {"sa", {85, "sanskrit"}},
        {"lb", {86, "luxembourgish"}},
        {"my", {87, "myanmar"}},
        {"bo", {88, "tibetan"}},
        {"tl", {89, "tagalog"}},
        {"mg", {90, "malagasy"}},
        {"as", {91, "assamese"}},
        {"tt", {92, "tatar"}},
        {"haw", {93, "hawaiian"}},
        {"ln", {94, "lingala"}},
        {"ha", {95, "hausa"}},
        {"ba", {96, "bashkir"}},
        {"jw", {97, "javanese"}},
        {"su", {98, "sundanese"}},
        {"yue", {99, "cantonese"}},
    };
    return table;
}

// With ids running from -1 without gaps, a code stands at position id + 1: "auto" at 0, "en" (id
// 0) at 1 and "yue" (id 99) at 100.
std::vector<std::string> speechLanguageCodesById()
{
    std::vector<std::pair<int, std::string>> rows;
    for (const auto &[code, row] : speechLanguageTable())
        rows.emplace_back(row.first, code);
    // Map order is no help here, since "af" (68) comes before "auto" (-1). Pairs compare by their
    // first member, so the id decides; the code would matter only for equal ids.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> codes;
    codes.reserve(rows.size());
    for (const auto &row : rows)
        codes.push_back(row.second);
    return codes;
}

std::string speechLanguageCodeForId(int id)
{
    // A linear scan is needed because the id is not the key. Id 1 gives "zh" and -1 gives "auto",
    // while 100 matches no row and falls through to the empty string.
    for (const auto &[code, row] : speechLanguageTable())
        if (row.first == id)
            return code;
    return std::string();
}
