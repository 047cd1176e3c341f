/*
 * Turns stored value/timescale times into milliseconds and holds the number conversions that go
 * with them. seconds() rejects times without a finite value, milliseconds() scales its result and
 * passes it through truncatedInt64(), and endMilliseconds() adds two such results.
 */
#include "projvault/media_time.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace projvault {

std::optional<double> MediaTime::seconds() const
{
    if (!(flags & Valid) || (flags & (PositiveInfinity | NegativeInfinity | Indefinite)) || timescale <= 0)
        return std::nullopt;
    return static_cast<double>(value) / static_cast<double>(timescale);
}

int64_t MediaTime::milliseconds() const
{
    const std::optional<double> s = seconds();
    return s ? truncatedInt64(*s * 1000.0) : 0;
}

int64_t MediaTimeRange::endMilliseconds() const
{
    int64_t sum = 0;
    // Both operands can be any int64, and signed overflow in a plain + would be undefined.
    if (__builtin_add_overflow(start.milliseconds(), duration.milliseconds(), &sum))
        return 0;
    return sum;
}

int64_t truncatedInt64(double v)
{
    // 2^63 is exact as a double; every double in [-2^63, 2^63) truncates into int64.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(v) || v >= limit || v < -limit)
        return 0;
    return static_cast<int64_t>(v);
}

float toFloat(double v)
{
    // NaN and infinities fail this test on purpose and reach the cast, which carries them over.
    if (std::isfinite(v) && std::fabs(v) > static_cast<double>(FLT_MAX))
        return 0;
    return static_cast<float>(v);
}

int32_t low32(int64_t v)
{
    const uint32_t bits = static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xffffffffu);
    int32_t out;
    // Copying the bits keeps the two's-complement meaning: 0xffffffff becomes -1.
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

int64_t fromBits(uint64_t bits)
{
    int64_t out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

std::optional<int64_t> parseDecimal(const char *text, std::size_t length)
{
    const char *begin = text;
    const char *end = text + length;
    // std::from_chars takes a leading '-' but no '+', so the plus is skipped by hand.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-')
            return std::nullopt; // "+-5" is no number
    }
    if (begin == end)
        return std::nullopt;
    int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, v, 10);
    // The end test refuses trailing characters, as in "12x"; a number out of range shows in `ec`.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return v;
}

} // namespace projvault
