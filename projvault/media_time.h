#pragma once
// Media times of legacy archives and their conversion to milliseconds, free of undefined
// behaviour for any stored value.

#include <cstdint>
#include <optional>

namespace projvault {

// A media time as the older edition stored it: value / timescale seconds.
struct MediaTime
{
    enum Flags : uint32_t {
        Valid = 1,
        HasBeenRounded = 2,
        PositiveInfinity = 4,
        NegativeInfinity = 8,
        Indefinite = 16,
    };

    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    static MediaTime zero() { return {0, 1, Valid, 0}; }
    static MediaTime invalid() { return {}; }

    // Seconds as a double (value divided by timescale); nullopt for a time that is not a finite
    // number: not valid, infinite, indefinite or with a timescale that is not positive.
    std::optional<double> seconds() const;

    // Seconds times 1000, truncated toward zero. A time without finite seconds, or whose count
    // does not fit in 64 bits, gives 0.
    int64_t milliseconds() const;
};

// Start and duration of a stored range.
struct MediaTimeRange
{
    MediaTime start;
    MediaTime duration;

    // Milliseconds of the start plus those of the duration (each truncated on its own); 0 when
    // the sum does not fit in 64 bits.
    int64_t endMilliseconds() const;
};

// Converts a double to int64 by dropping the fraction; 0 for NaN, infinities and values outside
// the int64 range.
int64_t truncatedInt64(double v);

// A double as a float; NaN and infinities carry over, a finite number beyond the float range
// gives 0.
float toFloat(double v);

// The low 32 bits of a 64-bit number, as a signed number.
int32_t low32(int64_t v);

// The int64 whose two's-complement bits are `bits`.
int64_t fromBits(uint64_t bits);

// A decimal number: an optional sign and digits, nothing else. nullopt for anything else, also
// for a number outside the int64 range.
std::optional<int64_t> parseDecimal(const char *text, std::size_t length);

} // namespace projvault
