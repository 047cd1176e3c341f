#pragma once
// Converts Chinese text from traditional to simplified script with OpenCC. One process-wide
// converter is made on the first conversion (OpenCC loads its dictionaries once) from the
// "models/OpenCCData/" folder of the resources folder. GUI thread only.

#include <string>

namespace opencc {
class SimpleConverter;
}

class ChineseScriptConverter
{
public:
    // The text in simplified script; each wide character is one Unicode code point. When the
    // converter cannot be made (data missing or damaged) the text comes back unchanged and the next
    // call tries again.
    static std::wstring toSimplified(const std::wstring &text);
    // Makes the converter when there is none yet; false when it cannot be made (the data is missing
    // or damaged), so that callers can say that nothing was converted.
    static bool isAvailable();

private:
    ChineseScriptConverter() = default;
    static ChineseScriptConverter *instance();

    opencc::SimpleConverter *s2t = nullptr; // simplified to traditional
    opencc::SimpleConverter *t2s = nullptr; // traditional to simplified
};
