#pragma once
// Binary property lists ("bplist00"), read in place.
//
// Opening checks the whole container once, without building anything: a file whose trailer,
// offsets or references are out of range, whose objects overrun their space, whose containers
// contain themselves or nest too deep, or whose fully expanded tree would be far larger than the
// file, in nodes or in the bytes of its texts and data, is refused with the reason. A few hundred
// bytes of containers that refer to the same container many times over would otherwise expand
// into exponential time and memory in whoever walks them as a tree.
//
// Once open, objects are read straight from the bytes on demand, by their index in the object
// table: nothing is copied until a caller asks for a text or data, and no tree is built. Every
// index the reader hands out has passed the check, so reading it stays inside the buffer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace projvault {

struct ContainerLimits
{
    std::size_t maxFileSize = std::size_t(128) << 20;
    unsigned maxDepth = 64;
};

struct ContainerFacts
{
    uint64_t objectCount = 0;
    uint64_t referenceCount = 0; // reference slots of every array and dictionary
    uint64_t expandedNodes = 0;  // nodes of the tree that copying every shared reference builds from the top object
    uint64_t expandedBytes = 0;  // bytes of the texts and data in that tree
};

// True when the data passes the container check; otherwise false with the reason in `reason`.
bool checkBinaryPlist(const uint8_t *data, std::size_t size, const ContainerLimits &limits,
                      ContainerFacts &facts, std::string &reason);

class BinaryPlist
{
public:
    using Object = uint64_t;                     // an index into the object table
    static constexpr Object kNone = UINT64_MAX;  // no object (a key that is not there)

    enum class Type : uint8_t { None, Boolean, Integer, Real, Date, Data, String, Uid, Array, Dict };

    // Checks the data; false, with the reason, when the container check refuses it. The data must
    // outlive the reader.
    bool open(const uint8_t *data, std::size_t size, const ContainerLimits &limits, ContainerFacts &facts,
              std::string &reason);

    Object top() const { return top_; }
    Type type(Object object) const;

    // Arrays and dictionaries: the number of elements or entries, and an element. Anything else
    // has none.
    uint64_t count(Object container) const;
    Object element(Object array, uint64_t index) const;
    // The elements of an array, found once for reading many: where its references lie and how
    // many there are (none for anything but an array).
    struct Array
    {
        uint64_t refsAt = 0;
        uint64_t size = 0;
    };
    Array array(Object object) const;
    Object element(const Array &array, uint64_t index) const;
    // The value of a dictionary under `key` (the first entry that has it), or under the key made
    // of two parts; kNone when there is none or the object is no dictionary.
    Object value(Object dict, std::string_view key) const { return value(dict, key, std::string_view()); }
    Object value(Object dict, std::string_view keyStart, std::string_view keyEnd) const;

    // Scalars, each of its own type (false, 0 or empty for an object of another).
    bool boolean(Object object) const;
    uint64_t integer(Object object) const; // the bits of the integer; a 16-byte one keeps its low 64
    double real(Object object) const;
    uint64_t uid(Object object) const;
    std::string_view data(Object object) const;
    // Texts as UTF-8: ASCII texts byte for byte, UTF-16 texts converted (an unpaired surrogate
    // becomes U+FFFD).
    std::string string(Object object) const;
    bool stringEquals(Object object, std::string_view keyStart, std::string_view keyEnd = {}) const;

private:
    struct Head
    {
        uint8_t marker = 0;
        uint64_t count = 0; // the count of the marker, or of the integer after it
        uint64_t body = 0;  // offset of what follows the marker and count
    };
    Head head(Object object) const; // marker 0 for an index past the table
    static Type typeOf(const Head &head);
    bool stringEquals(const Head &head, std::string_view keyStart, std::string_view keyEnd) const;
    uint64_t reference(uint64_t at, uint64_t slot) const;

    const uint8_t *data_ = nullptr;
    std::size_t size_ = 0;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    uint64_t count_ = 0;
    uint64_t top_ = 0;
    uint64_t tableAt_ = 0;
};

} // namespace projvault
