#pragma once
// Our reading of keyed archives: binary property lists (checked, then read in place) whose top
// dictionary holds "$archiver", "$top" with its "root", and the object table "$objects". Objects
// refer to each other through UIDs (indexes into the table, 0 standing for "$null"); an archived
// object is a dictionary whose "$class" names a class record ("$classname", "$classes").
//
// Decoding is type-directed: a class decoder asks its Coder for the value under a key as the
// kind it expects, and gets nothing when the value is of another kind. Damage that makes the
// whole archive unreadable (a UID past the table, a reference back into an object being decoded,
// a malformed class record or Foundation object, an unknown class, references followed or texts
// copied far more often than the file could hold) throws DamageError, which the reader turns into
// a refusal.

#include "projvault/binary_plist.h"
#include "projvault/media_time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace projvault {

struct DamageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Where the reader's console lines go: standard output, unless a listener is set.
struct Console
{
    std::function<void(const std::string &)> listener;
    void line(const std::string &text) const;
};

struct FileUrl
{
    std::string path; // UTF-8

    static FileUrl fromPath(std::string path) { return FileUrl{std::move(path)}; }
    // "file://" and the percent-encoded path.
    std::string absoluteString() const;
};

struct Rect
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The classes an archived object can be read as.
enum class ArchivedClass : uint8_t {
    Null,
    String,
    Data,
    Number,
    Array,
    Url,
    Value,
    OtherFoundation, // a platform class that nothing here reads
    Save_all_task_obj,
    Save_Run_task_obj,
    My_video_subORC,
    My_sub_ok,
    my_sub,
};

class Unarchiver
{
public:
    static constexpr uint64_t kInline = UINT64_MAX; // a value written in place, not in the table

    using Object = BinaryPlist::Object;

    // The elements of an array object: references, each still to be resolved.
    using Elements = BinaryPlist::Array;

    struct Ref
    {
        Object node = BinaryPlist::kNone;
        uint64_t uid = kInline;
        ArchivedClass cls = ArchivedClass::Null;
    };

    // Checks an archive held in `data`, which must outlive the unarchiver; throws DamageError when
    // it cannot be read.
    Unarchiver(const uint8_t *data, std::size_t size, const Console &console);
    Unarchiver(const Unarchiver &) = delete;
    Unarchiver &operator=(const Unarchiver &) = delete;

    const Console &console() const { return console_; }

    // The object under "root" of "$top".
    Ref root();
    // The object a value refers to: a UID is looked up, a plain value stands for itself.
    Ref resolve(Object value);
    Ref element(const Elements &elements, uint64_t index) { return resolve(plist_.element(elements, index)); }

    // The elements of an array object, in order.
    Elements arrayElements(const Ref &array);
    std::string stringOf(const Ref &string);
    std::vector<uint8_t> dataOf(const Ref &data);
    double numberOf(const Ref &number) const;
    FileUrl urlOf(const Ref &url);

    // Marks an object as being decoded: a reference back to it while it is is a cycle.
    class Busy
    {
    public:
        Busy(Unarchiver &archive, const Ref &ref);
        ~Busy();
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        Unarchiver &archive_;
        uint64_t uid_;
    };

    const BinaryPlist &plist() const { return plist_; }

private:
    ArchivedClass classOf(Object object, uint64_t uid);
    ArchivedClass classRecord(uint64_t uid);
    std::string urlPath(const Ref &url, unsigned depth);

    const Console &console_;
    BinaryPlist plist_;
    BinaryPlist::Array objects_; // the array "$objects"
    std::vector<uint8_t> busy_;
    std::vector<int8_t> classes_; // resolved class records, -1 while unknown
    void chargeBytes(uint64_t n);

    uint64_t budget_ = 0;     // references that may still be followed
    uint64_t byteBudget_ = 0; // bytes of texts and data that may still be copied out
};

class Coder
{
public:
    Coder(Unarchiver &archive, Unarchiver::Object object) : archive_(archive), object_(object) {}

    const Console &console() const { return archive_.console(); }

    // decodeObjectForKey, kept when the object is of the kind asked for.
    std::optional<std::string> decodeString(const char *key);
    std::optional<std::vector<uint8_t>> decodeData(const char *key);
    std::optional<FileUrl> decodeUrl(const char *key);
    std::optional<std::vector<std::string>> decodeStringArray(const char *key);
    std::optional<MediaTimeRange> decodeTimeRange(const char *key);
    std::optional<double> decodeReal(const char *key); // a real number, in place or referenced
    template <class T>
    std::optional<T> decodeObjectOf(const char *key);
    template <class T>
    std::optional<std::vector<T>> decodeArrayOf(const char *key);

    // Values written in place: 0 (or the zero rectangle, the invalid time) when absent or of
    // another kind.
    int64_t decodeInteger(const char *key);
    float decodeFloat(const char *key);
    Rect decodeRect(const char *key);
    MediaTime decodeCMTime(const char *key);

private:
    Unarchiver::Ref object(const char *key);
    // The value written in place under a key (of two parts), unresolved.
    Unarchiver::Object inPlace(std::string_view keyStart, std::string_view keyEnd = {}) const;

    Unarchiver &archive_;
    Unarchiver::Object object_;
};

// The root of a nested keyed archive held in bytes, when it is an array of numbers.
struct NestedNumbers
{
    std::string error;                    // why the bytes could not be unarchived; empty if they could
    std::optional<std::vector<double>> numbers; // set when the root is an array of numbers
};
NestedNumbers unarchiveNumberArray(const std::vector<uint8_t> &bytes, const Console &console);

// A rectangle written as text "{{x, y}, {w, h}}"; the zero rectangle for anything else.
Rect parseRectText(const std::string &text);

template <class T>
std::optional<T> Coder::decodeObjectOf(const char *key)
{
    const Unarchiver::Ref ref = object(key);
    if (ref.cls != T::archivedClass)
        return std::nullopt;
    Unarchiver::Busy busy(archive_, ref);
    Coder coder(archive_, ref.node);
    return T(coder);
}

template <class T>
std::optional<std::vector<T>> Coder::decodeArrayOf(const char *key)
{
    const Unarchiver::Ref ref = object(key);
    if (ref.cls != ArchivedClass::Array)
        return std::nullopt;
    Unarchiver::Busy busy(archive_, ref);
    const Unarchiver::Elements elements = archive_.arrayElements(ref);
    std::vector<T> out;
    out.reserve(elements.size);
    for (uint64_t i = 0; i < elements.size; ++i) {
        const Unarchiver::Ref item = archive_.element(elements, i);
        if (item.cls != T::archivedClass)
            return std::nullopt;
        Unarchiver::Busy itemBusy(archive_, item);
        Coder coder(archive_, item.node);
        out.emplace_back(coder);
    }
    return out;
}

} // namespace projvault
