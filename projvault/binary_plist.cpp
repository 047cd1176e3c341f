/*
 * Checks a binary property list once, thoroughly, and then reads single objects from it on demand.
 * Checker proves that offsets, sizes and references stay inside the file and that the tree has no
 * cycles and a bounded expanded size. The accessors of BinaryPlist rely on that proof: beyond the
 * object index they test types and slot numbers, not file bounds, so they may only be used after a
 * successful open. An object is just its index in the offset table, and head decodes its marker
 * anew on each access. The bytes are not copied, so the caller must keep them alive and unchanged
 * while the BinaryPlist or a view from data is in use.
 */
#include "projvault/binary_plist.h"

#include <cstring>
#include <vector>

namespace projvault {
namespace {

// A file is the 8 header bytes, the objects, the offset table and the trailer in its last 32
// bytes.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

// A big-endian number of 1, 2, 4 or 8 bytes (any other width up to 8 too, bytewise).
inline uint64_t readBigEndian(const uint8_t *p, unsigned size)
{
    switch (size) {
    case 1:
        return p[0];
    case 2: {
        // memcpy, because p may have any alignment. The swap below gives the right value on a
        // little-endian host.
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return __builtin_bswap16(v);
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return __builtin_bswap32(v);
    }
    case 8: {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return __builtin_bswap64(v);
    }
    default: {
        uint64_t v = 0;
        for (unsigned i = 0; i < size; ++i)
            v = (v << 8) | p[i];
        return v;
    }
    }
}

// Also refuses 0, which matters because offsetSize_ and refSize_ are used as divisors.
bool isPowerOfTwoSize(unsigned n) { return n == 1 || n == 2 || n == 4 || n == 8; }

// What the later passes need to know of an object: whether it can be a key and whether it has
// references. Data, numbers, dates, booleans and UIDs are all Scalar.
enum class Kind : uint8_t { Scalar, String, Array, Dict };

// The marker kinds (high nibble).
enum : uint8_t {
    // The low nibble depends on the kind: for integers and reals the length is 2 to that power,
    // for a UID it is the length less one. For data, texts and containers it is the count, where
    // 15 means that an integer with the real count follows.
    kSimple = 0x0,
    kInteger = 0x1,
    kReal = 0x2,
    kDate = 0x3,
    kData = 0x4,
    kAscii = 0x5,
    kUtf16 = 0x6,
    kUid = 0x8,
    kArray = 0xA,
    kDict = 0xD,
};

std::string objectName(uint64_t i) { return "object " + std::to_string(i); }

// The container check: one pass over the object table (offsets, markers, the space each object
// claims), one over the references, and one walk from the top object that refuses cycles and deep
// nesting and sizes the expanded tree once per object.
class Checker
{
public:
    Checker(const uint8_t *data, std::size_t size, const ContainerLimits &limits, ContainerFacts &facts)
        : data_(data), size_(size), limits_(limits), facts_(facts)
    {
    }

    bool run(std::string &reason)
    {
        // The order is needed: each pass indexes and reads on the strength of the ones before it,
        // and && stops at the first failure.
        return trailer(reason) && objects(reason) && references(reason) && expansion(reason);
    }

    // Public so that open can copy them; they are meaningful only after run has returned true.
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    uint64_t count_ = 0;
    uint64_t top_ = 0;
    uint64_t tableAt_ = 0;

private:
    // Returns false every time, so a check can leave with its reason in one statement.
    bool fail(std::string &reason, std::string text)
    {
        reason = std::move(text);
        return false;
    }

    bool trailer(std::string &reason)
    {
        if (size_ > limits_.maxFileSize)
            return fail(reason, "the file is larger than " + std::to_string(limits_.maxFileSize >> 20) + " MB");
        // At least 42 bytes: header, trailer, one object byte and one offset byte. This must come
        // before the header comparison and the trailer reads, which would otherwise run outside
        // the data.
        if (size_ < kHeaderSize + kTrailerSize + 2)
            return fail(reason, "the file is too short to be a property list");
        if (std::memcmp(data_, "bplist00", kHeaderSize) != 0)
            return fail(reason, "not a binary property list");
        const uint8_t *t = data_ + size_ - kTrailerSize;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = readBigEndian(t + 8, 8);
        top_ = readBigEndian(t + 16, 8);
        tableAt_ = readBigEndian(t + 24, 8);
        if (!isPowerOfTwoSize(offsetSize_) || !isPowerOfTwoSize(refSize_))
            return fail(reason, "the trailer gives an unusable offset or reference size");
        const uint64_t tableEnd = size_ - kTrailerSize;
        // Keeps both subtractions in the next test from wrapping. In a 42-byte file tableEnd is 10
        // and tableAt_ must be 9 or 10; with 9 and one-byte offsets there is room for exactly one
        // object.
        if (tableAt_ <= kHeaderSize || tableAt_ > tableEnd)
            return fail(reason, "the offset table lies outside the file");
        // Every object needs an offset and at least one byte of its own.
        if (count_ == 0 || count_ > (tableEnd - tableAt_) / offsetSize_ || count_ > tableAt_ - kHeaderSize)
            return fail(reason, "the object count does not match the offset table");
        if (top_ >= count_)
            return fail(reason, "the top object is not in the object table");
        // The count was tested by division, since count_ * offsetSize_ could wrap for a huge
        // count. From here on i * offsetSize_ stays inside the table, and the per-object vectors
        // have fewer entries than the file has bytes.
        facts_.objectCount = count_;
        return true;
    }

    // Reads an object's count (low nibble, or an integer object after it) at `pos`, which points
    // past the marker; advances `pos`.
    bool readCount(uint8_t marker, uint64_t &pos, uint64_t &count) const
    {
        // Marker 0xA3 gives 3 and leaves pos alone. The bytes AF 11 01 00 give 256: 0x11 announces
        // a two-byte integer, and pos moves on by three.
        count = marker & 0x0f;
        if (count != 0x0f)
            return true;
        if (pos >= tableAt_)
            return false;
        const uint8_t intMarker = data_[pos++];
        // An exponent of at most 3 means at most 8 bytes, so the count fits in 64 bits.
        if ((intMarker & 0xf0) != 0x10 || (intMarker & 0x0f) > 3)
            return false;
        const unsigned n = 1u << (intMarker & 0x0f);
        if (n > tableAt_ - pos)
            return false;
        count = readBigEndian(data_ + pos, n);
        pos += n;
        return true;
    }

    bool fits(uint64_t pos, uint64_t count, uint64_t unit) const
    {
        // Divides rather than computing count * unit, which could wrap; the test of pos comes
        // first so that the subtraction cannot. With tableAt_ at 100, pos at 90 and unit 2, five
        // items fit and six do not.
        return pos <= tableAt_ && count <= (tableAt_ - pos) / unit;
    }

    uint64_t offsetOf(uint64_t i) const { return readBigEndian(data_ + tableAt_ + i * offsetSize_, offsetSize_); }

    // Where the references of a container start, and how many slots it has; 0 slots for anything
    // else. Only for objects the first pass accepted.
    uint64_t slots(uint64_t i, uint64_t &refsAt) const
    {
        if (kind_[i] != Kind::Array && kind_[i] != Kind::Dict)
            return 0;
        const uint64_t at = offsetOf(i);
        uint64_t count = 0;
        refsAt = at + 1;
        // The result can be ignored: the first pass has already accepted this count.
        readCount(data_[at], refsAt, count);
        // A dictionary stores all its keys and then all its values, hence two slots for each
        // entry.
        return kind_[i] == Kind::Dict ? count * 2 : count;
    }

    uint64_t ref(uint64_t refsAt, uint64_t slot) const
    {
        return readBigEndian(data_ + refsAt + slot * refSize_, refSize_);
    }

    bool objects(std::string &reason)
    {
        kind_.assign(count_, Kind::Scalar);
        bytes_.assign(count_, 0);
        for (uint64_t i = 0; i < count_; ++i) {
            const uint64_t at = offsetOf(i);
            // An object has to start between the header and the offset table, which makes reading
            // its marker valid.
            if (at < kHeaderSize || at >= tableAt_)
                return fail(reason, objectName(i) + " lies outside the object area");
            const uint8_t marker = data_[at];
            uint64_t pos = at + 1;
            uint64_t count = 0;
            switch (marker >> 4) {
            case kSimple:
                // Only false (0x08) and true (0x09) are accepted; a null object is refused.
                if (marker != 0x08 && marker != 0x09)
                    return fail(reason, objectName(i) + " is of an unsupported kind");
                break;
            case kInteger: // of 1, 2, 4, 8 or 16 bytes
                // The nibble is tested first, which keeps the shift to 16 bytes at most.
                if ((marker & 0x0f) > 4 || !fits(pos, 1u << (marker & 0x0f), 1))
                    return fail(reason, objectName(i) + " is a damaged integer");
                break;
            case kReal: // of 4 or 8 bytes
                if (((marker & 0x0f) != 2 && (marker & 0x0f) != 3) || !fits(pos, 1u << (marker & 0x0f), 1))
                    return fail(reason, objectName(i) + " is a damaged real number");
                break;
            case kDate:
                if (marker != 0x33 || !fits(pos, 8, 1))
                    return fail(reason, objectName(i) + " is a damaged date");
                break;
            case kData:
            case kAscii:
            case kUtf16:
                // readCount moves pos past a separate count, so fits measures the content alone.
                if (!readCount(marker, pos, count) || !fits(pos, count, (marker >> 4) == kUtf16 ? 2 : 1))
                    return fail(reason, objectName(i) + " claims more bytes than the file holds");
                // Data stays Scalar and therefore cannot pass as a dictionary key.
                if ((marker >> 4) != kData)
                    kind_[i] = Kind::String;
                // An upper bound, not the exact size: a surrogate pair counts as 6 bytes here and
                // takes 4 as UTF-8.
                bytes_[i] = (marker >> 4) == kUtf16 ? count * 3 : count; // UTF-16 grows up to 3 bytes a unit as UTF-8
                break;
            case kUid: { // of 1, 2, 4 or 8 bytes, its value within 32 bits as keyed archives write them
                const unsigned n = (marker & 0x0f) + 1u;
                if (!isPowerOfTwoSize(n) || !fits(pos, n, 1) || readBigEndian(data_ + pos, n) > UINT32_MAX)
                    return fail(reason, objectName(i) + " is a damaged UID");
                break;
            }
            case kArray:
            case kDict: {
                const bool dict = (marker >> 4) == kDict;
                // The count is limited before it is doubled: a dictionary claiming 2^63 entries
                // would otherwise wrap to 0 slots and seem to fit.
                if (!readCount(marker, pos, count) || count > UINT64_MAX / 2
                    || !fits(pos, dict ? count * 2 : count, refSize_))
                    return fail(reason, objectName(i) + " claims " + std::to_string(count)
                                            + (dict ? " entries" : " elements") + ", more than the file holds");
                kind_[i] = dict ? Kind::Dict : Kind::Array;
                // Counts slots, not entries; expansion takes its node limit from this sum.
                facts_.referenceCount += dict ? count * 2 : count;
                break;
            }
            default:
                return fail(reason, objectName(i) + " is of an unsupported kind");
            }
        }
        return true;
    }

    bool references(std::string &reason)
    {
        for (uint64_t i = 0; i < count_; ++i) {
            uint64_t refsAt = 0;
            const uint64_t n = slots(i, refsAt);
            // The first half of a dictionary's slots are keys. For an array this is 0, which
            // switches the key test off.
            const uint64_t keys = kind_[i] == Kind::Dict ? n / 2 : 0;
            for (uint64_t s = 0; s < n; ++s) {
                const uint64_t r = ref(refsAt, s);
                // Has to come before kind_[r], which would be read out of bounds otherwise. It
                // also lets expansion use references as indices unchecked.
                if (r >= count_)
                    return fail(reason, objectName(i) + " refers to object " + std::to_string(r)
                                            + ", past the object table");
                if (s < keys && kind_[r] != Kind::String)
                    return fail(reason, objectName(i) + " has a dictionary key that is not a string");
            }
        }
        return true;
    }

    // Walks the containers reachable from the top object without recursion: refuses cycles and
    // deep nesting, and computes the size of the expanded tree once per object.
    bool expansion(std::string &reason)
    {
        // Room for real archives: each node of a tree without shared containers costs at least
        // one reference slot; twice that, and a little, is far below what shared containers make.
        const uint64_t limit = 2 * (facts_.referenceCount + count_) + 64;
        // Texts shared by reference are copied too; dictionary keys are, legitimately, in every
        // dictionary. Keys of up to some 30 bytes on every reference slot fit in this.
        const uint64_t byteLimit = 32 * uint64_t(size_) + (uint64_t(1) << 20);
        // White is not yet visited, Grey is on the stack, Black is finished with its totals final.
        enum : uint8_t { White, Grey, Black };
        std::vector<uint8_t> colour(count_, White);
        // Starts at 1 because scalars and texts are never entered and count as one node each.
        std::vector<uint64_t> expanded(count_, 1);
        auto isContainer = [this](uint64_t i) { return kind_[i] == Kind::Array || kind_[i] == Kind::Dict; };
        struct Frame
        {
            uint64_t object;
            uint64_t refsAt;
            uint64_t slots;
            uint64_t slot;
        };
        std::vector<Frame> stack;
        auto enter = [&](uint64_t object) {
            Frame f{object, 0, 0, 0};
            f.slots = slots(object, f.refsAt);
            colour[object] = Grey;
            stack.push_back(f);
        };
        enter(top_);
        while (!stack.empty()) {
            // Fetched anew in every round, since enter may reallocate the stack and leave an older
            // reference dangling. That is why the loop continues right after enter without
            // touching f again.
            Frame &f = stack.back();
            if (f.slot < f.slots) {
                const uint64_t child = ref(f.refsAt, f.slot++);
                if (!isContainer(child))
                    continue;
                // A Grey child lies on the path from the top object to this one, so following it
                // would never end. A Black child is merely shared and its totals are reused.
                if (colour[child] == Grey)
                    return fail(reason, "container " + std::to_string(child) + " contains itself");
                if (colour[child] == White) {
                    // The stack holds the containers on the current path, the top one included:
                    // with a maxDepth of 3, a fourth is refused.
                    if (stack.size() >= limits_.maxDepth)
                        return fail(reason, "containers nest deeper than " + std::to_string(limits_.maxDepth));
                    enter(child);
                }
                continue;
            }
            // All children are finished by now. An array of three scalars totals 4, and an array
            // referring to it twice totals 1 + 4 + 4 = 9.
            uint64_t total = 1;
            uint64_t totalBytes = 0;
            // Adding stops as soon as a limit is passed. As each finished child is itself within
            // the limits, the sums cannot overflow.
            for (uint64_t s = 0; s < f.slots && total <= limit && totalBytes <= byteLimit; ++s) {
                const uint64_t child = ref(f.refsAt, s);
                total += expanded[child];
                totalBytes += bytes_[child];
            }
            // Ten arrays, each referring twice to the next and the last twice to a scalar, make 20
            // references and 11 objects, so the limit is 2 * 31 + 64 = 126. From the innermost
            // outwards the totals are 3, 7, 15, 31, 63 and 127, and the sixth is refused.
            if (total > limit)
                return fail(reason, "shared references would expand " + objectName(f.object) + " beyond "
                                        + std::to_string(limit) + " nodes");
            if (totalBytes > byteLimit)
                return fail(reason, "shared references would expand " + objectName(f.object) + " beyond "
                                        + std::to_string(byteLimit) + " bytes");
            expanded[f.object] = total;
            // Replaces the 0 of a container by the bytes of everything below it, so that its
            // parents can add it like a text.
            bytes_[f.object] = totalBytes;
            colour[f.object] = Black;
            stack.pop_back();
        }
        facts_.expandedNodes = expanded[top_];
        facts_.expandedBytes = bytes_[top_];
        return true;
    }

    const uint8_t *data_;
    std::size_t size_;
    const ContainerLimits &limits_;
    ContainerFacts &facts_;
    // Indexed by object and filled by objects(); the passes after it read both vectors.
    std::vector<Kind> kind_;
    std::vector<uint64_t> bytes_; // of a text or data; of its expanded tree for a container
};

// The UTF-8 form of a code point: its bytes in `out`, their number returned.
unsigned encodeUtf8(uint32_t c, char *out)
{
    // The caller provides room for four bytes. The code point must not exceed 0x10FFFF, which
    // forEachCodePoint ensures.
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    // U+4E2D takes this branch and becomes E4 B8 AD.
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

// Walks the code points of big-endian UTF-16 units; an unpaired surrogate is U+FFFD.
template <class Visit>
bool forEachCodePoint(const uint8_t *p, uint64_t units, Visit visit)
{
    for (uint64_t i = 0; i < units; ++i) {
        uint32_t c = uint32_t(p[2 * i]) << 8 | p[2 * i + 1];
        // The test of i + 1 keeps a high surrogate in the last unit from reading past the text.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const uint32_t low = uint32_t(p[2 * i + 2]) << 8 | p[2 * i + 3];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra ++i skips the low
                // half, which would otherwise be visited again as unpaired.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // A joined pair is 0x10000 or more and passes by; only a half left alone is replaced.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        // A visitor ends the walk by returning false, and that false is the result.
        if (!visit(c))
            return false;
    }
    return true;
}

} // namespace

bool checkBinaryPlist(const uint8_t *data, std::size_t size, const ContainerLimits &limits,
                      ContainerFacts &facts, std::string &reason)
{
    // Starts from empty facts. After a failure they hold what was gathered up to that point.
    facts = ContainerFacts();
    return Checker(data, size, limits, facts).run(reason);
}

bool BinaryPlist::open(const uint8_t *data, std::size_t size, const ContainerLimits &limits,
                       ContainerFacts &facts, std::string &reason)
{
    *this = BinaryPlist();
    facts = ContainerFacts();
    Checker checker(data, size, limits, facts);
    // This object was reset before the check, so a failed open does not leave it on the previous
    // bytes.
    if (!checker.run(reason))
        return false;
    data_ = data;
    size_ = size;
    offsetSize_ = checker.offsetSize_;
    refSize_ = checker.refSize_;
    count_ = checker.count_;
    top_ = checker.top_;
    tableAt_ = checker.tableAt_;
    return true;
}

inline BinaryPlist::Head BinaryPlist::head(Object object) const
{
    Head h;
    // The accessors all go through here, so a bad index reads as Type::None and yields their empty
    // result.
    if (object >= count_)
        return h; // marker 0: no object
    const uint64_t at = readBigEndian(data_ + tableAt_ + object * offsetSize_, offsetSize_);
    h.marker = data_[at];
    h.body = at + 1;
    h.count = h.marker & 0x0f;
    const uint8_t kind = h.marker >> 4;
    // Mirrors readCount, but without bounds tests because Checker made them. For AF 11 01 00 the
    // count becomes 256 and body moves three bytes on, to the first reference.
    if (h.count == 0x0f && (kind == kData || kind == kAscii || kind == kUtf16 || kind == kArray || kind == kDict)) {
        const unsigned n = 1u << (data_[h.body] & 0x0f);
        h.count = readBigEndian(data_ + h.body + 1, n);
        h.body += 1 + n;
    }
    return h;
}

inline BinaryPlist::Type BinaryPlist::typeOf(const Head &h)
{
    switch (h.marker >> 4) {
    case kSimple:
        // Marker 0, which head gives for an index outside the table, ends here as None.
        return h.marker == 0x08 || h.marker == 0x09 ? Type::Boolean : Type::None;
    case kInteger:
        return Type::Integer;
    case kReal:
        return Type::Real;
    case kDate:
        return Type::Date;
    case kData:
        return Type::Data;
    case kAscii:
    case kUtf16:
        return Type::String;
    case kUid:
        return Type::Uid;
    case kArray:
        return Type::Array;
    case kDict:
        return Type::Dict;
    }
    return Type::None;
}

BinaryPlist::Type BinaryPlist::type(Object object) const { return typeOf(head(object)); }

inline uint64_t BinaryPlist::reference(uint64_t at, uint64_t slot) const
{
    // The slot is not checked here; callers compare it with the count first.
    return readBigEndian(data_ + at + slot * refSize_, refSize_);
}

uint64_t BinaryPlist::count(Object container) const
{
    const Head h = head(container);
    const Type t = typeOf(h);
    // For a dictionary this is the number of entries, half its slots.
    return t == Type::Array || t == Type::Dict ? h.count : 0;
}

BinaryPlist::Array BinaryPlist::array(Object object) const
{
    const Head h = head(object);
    // Keeps the start and the size, so a loop over the elements need not decode the head each
    // time, as element with an Object does.
    return typeOf(h) == Type::Array ? Array{h.body, h.count} : Array();
}

BinaryPlist::Object BinaryPlist::element(Object array, uint64_t index) const
{
    return element(this->array(array), index);
}

BinaryPlist::Object BinaryPlist::element(const Array &array, uint64_t index) const
{
    return index < array.size ? reference(array.refsAt, index) : kNone;
}

BinaryPlist::Object BinaryPlist::value(Object dict, std::string_view keyStart, std::string_view keyEnd) const
{
    const Head h = head(dict);
    if (typeOf(h) != Type::Dict)
        return kNone;
    // A linear search in which the first match wins if a key occurs twice. The key sought is
    // keyStart followed by keyEnd, compared without joining them. The value of entry i is at slot
    // count + i: with three entries, key slot 1 belongs to value slot 4.
    for (uint64_t i = 0; i < h.count; ++i) {
        if (stringEquals(head(reference(h.body, i)), keyStart, keyEnd))
            return reference(h.body, h.count + i);
    }
    return kNone;
}

// False also for anything that is not a boolean; type tells the two apart.
bool BinaryPlist::boolean(Object object) const { return head(object).marker == 0x09; }

uint64_t BinaryPlist::integer(Object object) const
{
    const Head h = head(object);
    if (typeOf(h) != Type::Integer)
        return 0;
    const unsigned n = 1u << (h.marker & 0x0f);
    // Of a 16-byte integer only the low 8 bytes are returned. No width is sign-extended: a single
    // byte 0xFF gives 255.
    return n == 16 ? readBigEndian(data_ + h.body + 8, 8) : readBigEndian(data_ + h.body, n);
}

double BinaryPlist::real(Object object) const
{
    const Head h = head(object);
    if (typeOf(h) != Type::Real)
        return 0;
    // Nibble 2 is a 4-byte float, widened on return; the only other one Checker lets through is 3,
    // an 8-byte double. memcpy carries the bits over without breaking the aliasing rules.
    if ((h.marker & 0x0f) == 2) {
        const uint32_t bits = uint32_t(readBigEndian(data_ + h.body, 4));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    const uint64_t bits = readBigEndian(data_ + h.body, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint64_t BinaryPlist::uid(Object object) const
{
    const Head h = head(object);
    return typeOf(h) == Type::Uid ? readBigEndian(data_ + h.body, (h.marker & 0x0f) + 1u) : 0;
}

std::string_view BinaryPlist::data(Object object) const
{
    const Head h = head(object);
    if (typeOf(h) != Type::Data)
        return {};
    // Points into the caller's bytes and is valid only as long as they are.
    return std::string_view(reinterpret_cast<const char *>(data_ + h.body), h.count);
}

std::string BinaryPlist::string(Object object) const
{
    const Head h = head(object);
    if (typeOf(h) != Type::String)
        return {};
    if ((h.marker >> 4) == kAscii)
        return std::string(reinterpret_cast<const char *>(data_ + h.body), h.count);
    // Two walks: the first adds up the UTF-8 size, the second writes. The thresholds here must
    // match those of encodeUtf8, or the second walk would write past the end of out.
    std::size_t size = 0;
    forEachCodePoint(data_ + h.body, h.count, [&size](uint32_t c) {
        size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        return true;
    });
    std::string out(size, '\0');
    char *w = out.data();
    forEachCodePoint(data_ + h.body, h.count, [&w](uint32_t c) {
        w += encodeUtf8(c, w);
        return true;
    });
    return out;
}

bool BinaryPlist::stringEquals(Object object, std::string_view keyStart, std::string_view keyEnd) const
{
    return stringEquals(head(object), keyStart, keyEnd);
}

bool BinaryPlist::stringEquals(const Head &h, std::string_view keyStart, std::string_view keyEnd) const
{
    if (typeOf(h) != Type::String)
        return false;
    const std::size_t total = keyStart.size() + keyEnd.size();
    if ((h.marker >> 4) == kAscii) {
        // With the lengths equal, both views below lie inside the text.
        if (h.count != total)
            return false;
        const char *p = reinterpret_cast<const char *>(data_ + h.body);
        return keyStart.compare(std::string_view(p, keyStart.size())) == 0
            && keyEnd.compare(std::string_view(p + keyStart.size(), keyEnd.size())) == 0;
    }
    if (h.count > total)
        return false; // every unit gives at least one byte
    std::size_t pos = 0;
    char bytes[4];
    // Encodes one code point at a time and compares its bytes, so no string is built and the walk
    // ends at the first difference.
    const bool same = forEachCodePoint(data_ + h.body, h.count, [&](uint32_t c) {
        for (unsigned i = 0, n = encodeUtf8(c, bytes); i < n; ++i, ++pos) {
            const char expected = pos < keyStart.size() ? keyStart[pos]
                                : pos < total          ? keyEnd[pos - keyStart.size()]
                                                       : '\0';
            if (pos >= total || bytes[i] != expected)
                return false;
        }
        return true;
    });
    // Needed because a text that is only the beginning of the key matches in every byte: "na"
    // against "name" stops with pos at 2 of 4.
    return same && pos == total;
}

} // namespace projvault
