/*
 * Validates a binary property list in four passes over the raw bytes, each relying on what the one
 * before proved. trailer() locates the offset table, objects() checks each object's span and
 * records its kind, references() checks that references stay inside the table, and expansion()
 * walks the containers to bound depth and expanded size. The passes share objects_, which has one
 * entry per object, and the counters in the caller's ContainerFacts. The first failure ends the
 * run with its reason.
 */
#include "projvault/plist_container_check.h"

#include <cstring>
#include <vector>

namespace projvault {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

// Checks no bounds itself: callers make sure that `size` bytes, at most 8, are there.
uint64_t readBigEndian(const uint8_t *p, unsigned size)
{
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

bool isPowerOfTwoSize(unsigned n) { return n == 1 || n == 2 || n == 4 || n == 8; }

enum class Kind : uint8_t { Scalar, String, Array, Dict };

// What the later passes need of an object, so that markers are decoded once. Data counts as Scalar
// but keeps its byte count; numbers, dates and UIDs stay at 0.
struct Object
{
    Kind kind = Kind::Scalar;
    uint64_t count = 0;     // elements of an array, entries of a dictionary; bytes of a text or data
    uint64_t refsAt = 0;    // offset of the first reference
};

class Checker
{
public:
    Checker(const uint8_t *data, std::size_t size, const ContainerLimits &limits, ContainerFacts &facts)
        : data_(data), size_(size), limits_(limits), facts_(facts)
    {
    }

    bool run(std::string &reason)
    {
        return trailer(reason) && objects(reason) && references(reason) && expansion(reason);
    }

private:
    bool fail(std::string &reason, std::string text)
    {
        reason = std::move(text);
        return false;
    }

    bool trailer(std::string &reason)
    {
        if (size_ > limits_.maxFileSize)
            return fail(reason, "the file is larger than " + std::to_string(limits_.maxFileSize >> 20) + " MB");
        // That is 42 bytes: header, trailer, one byte of object and one of offset table. The test
        // also keeps the subtractions of the trailer size below from wrapping.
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
        // The table has to lie before the trailer. Dividing the room by the entry size, instead of
        // multiplying the count, keeps a huge count from overflowing: 100 bytes of room with
        // 2-byte offsets allow 50 objects.
        const uint64_t tableEnd = size_ - kTrailerSize;
        if (tableAt_ <= kHeaderSize || tableAt_ > tableEnd)
            return fail(reason, "the offset table lies outside the file");
        // Every object needs an offset and at least one byte of its own.
        if (count_ == 0 || count_ > (tableEnd - tableAt_) / offsetSize_ || count_ > tableAt_ - kHeaderSize)
            return fail(reason, "the object count does not match the offset table");
        if (top_ >= count_)
            return fail(reason, "the top object is not in the object table");
        facts_.objectCount = count_;
        return true;
    }

    // Reads an object's count (low nibble, or an integer object after it) at `pos`, which points
    // past the marker; advances `pos`.
    bool readCount(uint8_t marker, uint64_t &pos, uint64_t &count)
    {
        // Nibbles 0 to 14 are the count itself; 15 says that an integer object follows. After
        // marker 0x5F, the bytes 0x10 0x14 mean a one-byte integer, so the count is 20 and `pos`
        // moves on by two.
        count = marker & 0x0f;
        if (count != 0x0f)
            return true;
        if (pos >= tableAt_)
            return false;
        const uint8_t intMarker = data_[pos++];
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
        // Testing `pos` first keeps the subtraction from wrapping, and dividing avoids an overflow
        // in count * unit. With 10 bytes left and 2-byte units, 5 passes and 6 does not.
        return pos <= tableAt_ && count <= (tableAt_ - pos) / unit;
    }

    bool objects(std::string &reason)
    {
        // trailer() has shown count_ to be smaller than the file, so this allocation stays in
        // proportion to the input.
        objects_.resize(count_);
        for (uint64_t i = 0; i < count_; ++i) {
            const uint64_t at = readBigEndian(data_ + tableAt_ + i * offsetSize_, offsetSize_);
            if (at < kHeaderSize || at >= tableAt_)
                return fail(reason, "object " + std::to_string(i) + " lies outside the object area");
            const uint8_t marker = data_[at];
            uint64_t pos = at + 1;
            uint64_t count = 0;
            Object &o = objects_[i];
            const std::string what = "object " + std::to_string(i);
            switch (marker >> 4) {
            case 0x0:
                if (marker != 0x08 && marker != 0x09)
                    return fail(reason, what + " is of an unsupported kind");
                break;
            case 0x1: // integer of 1, 2, 4, 8 or 16 bytes
                if ((marker & 0x0f) > 4 || !fits(pos, 1u << (marker & 0x0f), 1))
                    return fail(reason, what + " is a damaged integer");
                break;
            case 0x2: // real of 4 or 8 bytes
                if (((marker & 0x0f) != 2 && (marker & 0x0f) != 3) || !fits(pos, 1u << (marker & 0x0f), 1))
                    return fail(reason, what + " is a damaged real number");
                break;
            case 0x3:
                if (marker != 0x33 || !fits(pos, 8, 1))
                    return fail(reason, what + " is a damaged date");
                break;
            case 0x4: // data
            case 0x5: // ASCII string
            case 0x6: // UTF-16 string
                if (!readCount(marker, pos, count) || !fits(pos, count, (marker >> 4) == 0x6 ? 2 : 1))
                    return fail(reason, what + " claims more bytes than the file holds");
                if ((marker >> 4) != 0x4)
                    o.kind = Kind::String;
                o.count = (marker >> 4) == 0x6 ? count * 3 : count; // UTF-16 grows up to 3 bytes a unit as UTF-8
                break;
            case 0x8: { // UID of 1, 2, 4 or 8 bytes
                // A UID stores its length minus one, where an integer stores a power of two: 0x83
                // has 4 bytes, 0x13 has 8.
                const unsigned n = (marker & 0x0f) + 1u;
                if (!isPowerOfTwoSize(n) || !fits(pos, n, 1))
                    return fail(reason, what + " is a damaged UID");
                break;
            }
            case 0xA:
            case 0xD: {
                const bool dict = (marker >> 4) == 0xD;
                // The test against half the range comes before count * 2, which could otherwise
                // wrap to a small number and pass fits().
                if (!readCount(marker, pos, count) || count > UINT64_MAX / 2
                    || !fits(pos, dict ? count * 2 : count, refSize_))
                    return fail(reason, what + " claims " + std::to_string(count)
                                            + (dict ? " entries" : " elements") + ", more than the file holds");
                o.kind = dict ? Kind::Dict : Kind::Array;
                o.count = count;
                o.refsAt = pos;
                facts_.referenceCount += dict ? count * 2 : count;
                break;
            }
            default:
                return fail(reason, what + " is of an unsupported kind");
            }
        }
        return true;
    }

    uint64_t ref(const Object &o, uint64_t slot) const
    {
        return readBigEndian(data_ + o.refsAt + slot * refSize_, refSize_);
    }

    uint64_t slots(const Object &o) const
    {
        // A dictionary holds all key references first, then the values: with 3 entries, slots 0 to
        // 2 are keys and 3 to 5 are values.
        return o.kind == Kind::Dict ? o.count * 2 : o.kind == Kind::Array ? o.count : 0;
    }

    bool references(std::string &reason)
    {
        for (uint64_t i = 0; i < count_; ++i) {
            const Object &o = objects_[i];
            for (uint64_t s = 0, n = slots(o); s < n; ++s) {
                const uint64_t r = ref(o, s);
                if (r >= count_)
                    return fail(reason, "object " + std::to_string(i) + " refers to object " + std::to_string(r)
                                            + ", past the object table");
                if (o.kind == Kind::Dict && s < o.count && objects_[r].kind != Kind::String)
                    return fail(reason, "object " + std::to_string(i) + " has a dictionary key that is not a string");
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
        // White is not yet visited, Grey is on the stack, Black is finished with its totals
        // stored. A reference to a Grey container leads back to an ancestor and so closes a cycle;
        // one to a Black container is mere sharing.
        enum : uint8_t { White, Grey, Black };
        std::vector<uint8_t> colour(count_, White);
        std::vector<uint64_t> expanded(count_, 1);
        std::vector<uint64_t> bytes(count_, 0);
        for (uint64_t i = 0; i < count_; ++i) {
            // Leaves met as children are never pushed, so their totals are set beforehand: one
            // node each, and their own bytes.
            if (objects_[i].kind == Kind::Scalar || objects_[i].kind == Kind::String)
                bytes[i] = objects_[i].count;
        }
        struct Frame { uint64_t object; uint64_t slot; };
        std::vector<Frame> stack;
        stack.push_back({top_, 0});
        colour[top_] = Grey;
        while (!stack.empty()) {
            Frame &f = stack.back();
            const Object &o = objects_[f.object];
            if (f.slot < slots(o)) {
                // The slot advances before the push below, because push_back may reallocate the
                // stack and leave `f` dangling. After a push the loop fetches the frame anew.
                const uint64_t child = ref(o, f.slot++);
                if (objects_[child].kind != Kind::Array && objects_[child].kind != Kind::Dict)
                    continue;
                if (colour[child] == Grey)
                    return fail(reason, "container " + std::to_string(child) + " contains itself");
                if (colour[child] == White) {
                    // The top object is the first level, so a maxDepth of 64 admits 64 nested
                    // containers.
                    if (stack.size() >= limits_.maxDepth)
                        return fail(reason, "containers nest deeper than " + std::to_string(limits_.maxDepth));
                    colour[child] = Grey;
                    stack.push_back({child, 0});
                }
                continue;
            }
            // Each child is now a leaf or Black, so its totals are final. Take thirty arrays, each
            // but the innermost holding two references to the next: the limit is 2 * (58 + 30) +
            // 64 = 240, the totals grow 1, 3, 7 and so on outward, and the eighth, 255, is
            // refused.
            uint64_t total = 1;
            uint64_t totalBytes = 0;
            // Stopping once a limit is passed also keeps the sums from overflowing.
            for (uint64_t s = 0, n = slots(o); s < n && total <= limit && totalBytes <= byteLimit; ++s) {
                const uint64_t child = ref(o, s);
                total += expanded[child];
                totalBytes += bytes[child];
            }
            if (total > limit)
                return fail(reason, "shared references would expand object " + std::to_string(f.object)
                                        + " beyond " + std::to_string(limit) + " nodes");
            if (totalBytes > byteLimit)
                return fail(reason, "shared references would expand object " + std::to_string(f.object)
                                        + " beyond " + std::to_string(byteLimit) + " bytes");
            expanded[f.object] = total;
            bytes[f.object] = totalBytes;
            colour[f.object] = Black;
            stack.pop_back();
        }
        facts_.expandedNodes = expanded[top_];
        facts_.expandedBytes = bytes[top_];
        return true;
    }

    // The buffer, limits and facts are borrowed and must outlive the checker.
    const uint8_t *data_;
    std::size_t size_;
    const ContainerLimits &limits_;
    ContainerFacts &facts_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    uint64_t count_ = 0;
    uint64_t top_ = 0;
    uint64_t tableAt_ = 0;
    std::vector<Object> objects_;
};

} // namespace

bool checkBinaryPlist(const uint8_t *data, std::size_t size, const ContainerLimits &limits,
                      ContainerFacts &facts, std::string &reason)
{
    // Clears figures left from an earlier call. After a failure the facts hold only what was
    // counted up to that point.
    facts = ContainerFacts();
    return Checker(data, size, limits, facts).run(reason);
}

} // namespace projvault
