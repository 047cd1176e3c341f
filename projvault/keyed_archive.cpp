/*
 * Turns the object table of a keyed archive into typed values. An Unarchiver opens the container,
 * finds "$objects" and "$top", and hands out Refs, each pairing a node with the class it can be
 * read as. A Coder wraps one object's dictionary: its object decoders go through resolve(), which
 * follows the UID, while its scalar decoders read the value in place. A value of an unexpected
 * kind gives nothing or zero, but structural damage throws DamageError. The Unarchiver holds the
 * state shared by all Coders on it: cycle marks, cached class records, and the two budgets that
 * limit repeated references and copied bytes.
 */
#include "projvault/keyed_archive.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace projvault {
namespace {

// Gives 0 to 15, or -1 for anything that is no hex digit, so a caller must test the sign before
// combining two digits.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%xx" sequences become their bytes; a "%" without two hex digits stays as it is.
std::string percentDecoded(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the text: in "%41" the last index read is 2 and the size 3,
        // so it decodes to "A", while a trailing "%4" is copied as it stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexDigit(s[i + 1]);
            const int lo = hexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                // Skips the two digits; the loop's own increment then passes the "%". The decoded
                // byte is not looked at again, so "%2541" gives "%41" and not "A".
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// The scheme of a URL text ("file" of "file:///a"), empty when it has none.
std::string_view scheme(std::string_view url)
{
    for (std::size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':')
            return i > 0 ? url.substr(0, i) : std::string_view();
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // The first character must be a letter; later ones may also be digits, "+", "-" or ".". A
        // "/" before any colon therefore ends the search, and "a/b:c" counts as a relative path
        // without a scheme.
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return {};
    }
    return {};
}

// The path part of a URL text, still percent-encoded: past the scheme and the authority, up
// to a query or fragment.
std::string_view pathPart(std::string_view url)
{
    const std::string_view s = scheme(url);
    if (!s.empty()) {
        url.remove_prefix(s.size() + 1);
        if (url.substr(0, 2) == "//") {
            url.remove_prefix(2);
            const std::size_t slash = url.find('/');
            url = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
        }
    }
    const std::size_t end = url.find_first_of("?#");
    return end == std::string_view::npos ? url : url.substr(0, end);
}

// A name from the file as it may appear in a one-line reason: control characters as \xNN.
std::string printable(std::string_view name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        // The unsigned copy matters where char is signed: bytes of 0x80 and above would be
        // negative, pass the "< 0x20" test and be escaped, breaking up UTF-8 names.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Maps the exact, case-sensitive class name to the kind it is read as. Mutable and immutable
// variants share one kind. Platform classes listed as OtherFoundation are recognised without being
// decoded, so meeting one does not refuse the archive, whereas a name outside the table does.
ArchivedClass classNamed(std::string_view name)
{
    struct Entry
    {
        const char *name;
        ArchivedClass cls;
    };
    // The five mappings of the older edition's classes, then the platform's own classes.
    static const Entry table[] = {
        {"LQX_OCR.Save_all_task_obj", ArchivedClass::Save_all_task_obj},
        {"LQX_OCR.Save_Run_task_obj", ArchivedClass::Save_Run_task_obj},
        {"LQX_OCR.My_video_subORC", ArchivedClass::My_video_subORC},
        {"LQX_OCR.My_sub_ok", ArchivedClass::My_sub_ok},
        {"LQX_OCR.my_sub", ArchivedClass::my_sub},
        {"NSArray", ArchivedClass::Array},
        {"NSMutableArray", ArchivedClass::Array},
        {"NSString", ArchivedClass::String},
        {"NSMutableString", ArchivedClass::String},
        {"NSData", ArchivedClass::Data},
        {"NSMutableData", ArchivedClass::Data},
        {"NSURL", ArchivedClass::Url},
        {"NSValue", ArchivedClass::Value},
        {"NSNumber", ArchivedClass::OtherFoundation},
        {"NSDictionary", ArchivedClass::OtherFoundation},
        {"NSMutableDictionary", ArchivedClass::OtherFoundation},
        {"NSSet", ArchivedClass::OtherFoundation},
        {"NSMutableSet", ArchivedClass::OtherFoundation},
        {"NSOrderedSet", ArchivedClass::OtherFoundation},
        {"NSDate", ArchivedClass::OtherFoundation},
        {"NSNull", ArchivedClass::OtherFoundation},
        {"NSUUID", ArchivedClass::OtherFoundation},
    };
    for (const Entry &e : table) {
        if (name == e.name)
            return e.cls;
    }
    throw DamageError("the archive names the unknown class \"" + printable(name) + "\"");
}

std::string objectName(uint64_t uid) { return "object " + std::to_string(uid); }

// What a value written as itself stands for: texts, data and numbers are the platform's objects
// of those kinds; anything else is no object this reader uses.
ArchivedClass plainValueClass(BinaryPlist::Type type)
{
    // Dates, and containers written in place, fall to the default. They get a class that is
    // neither Null nor one of the kinds decoded here, so they count as present but of the wrong
    // kind.
    switch (type) {
    case BinaryPlist::Type::String:
        return ArchivedClass::String;
    case BinaryPlist::Type::Data:
        return ArchivedClass::Data;
    case BinaryPlist::Type::Integer:
    case BinaryPlist::Type::Real:
    case BinaryPlist::Type::Boolean:
        return ArchivedClass::Number;
    default:
        return ArchivedClass::OtherFoundation;
    }
}

using Type = BinaryPlist::Type;

} // namespace

void Console::line(const std::string &text) const
{
    // A listener replaces standard output altogether and gets the text without a newline.
    if (listener) {
        listener(text);
        return;
    }
    // Writes by length, so a NUL inside the text does not cut the line short. The flush below
    // makes each line appear at once even when output is buffered.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string FileUrl::absoluteString() const
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::strchr("/-._~!$&'()*+,;=:@", c);
        if (plain && c) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// --- Unarchiver --------------------------------------------------------------------------

Unarchiver::Unarchiver(const uint8_t *data, std::size_t size, const Console &console) : console_(console)
{
    // The object keeps the data pointer and a reference to the console, so both must outlive it.
    // Nothing may be read from plist_ until open() has succeeded.
    ContainerFacts facts;
    std::string reason;
    if (!plist_.open(data, size, ContainerLimits(), facts, reason))
        throw DamageError(reason);
    const Object top = plist_.top();
    if (plist_.type(top) != Type::Dict)
        throw DamageError("not a keyed archive: the top object is not a dictionary");
    const Object archiver = plist_.value(top, "$archiver");
    // The value is compared in place and must be a text itself; a UID leading to such a text is
    // not followed.
    if (!plist_.stringEquals(archiver, "NSKeyedArchiver"))
        throw DamageError("not a keyed archive: no \"$archiver\" NSKeyedArchiver");
    const Object objects = plist_.value(top, "$objects");
    if (plist_.type(objects) != Type::Array)
        throw DamageError("\"$objects\" is not an array");
    objects_ = plist_.array(objects);
    // Both tables are indexed by UID and sized to "$objects", which is why a UID is compared with
    // objects_.size before it is used as an index.
    busy_.assign(objects_.size, 0);
    classes_.assign(objects_.size, -1);
    // A walk through an archive without shared objects follows each reference once; the
    // expanded tree bounds the references. Twice that leaves room for objects shared on purpose.
    budget_ = 2 * facts.expandedNodes + 1024;
    // Texts shared by many objects are copied into each; the same room as the container check's.
    byteBudget_ = 32 * uint64_t(size) + (uint64_t(1) << 20);
}

// Takes n bytes from the budget shared by texts and data. A copy that uses up exactly what is left
// is still accepted. For a 1000-byte file the budget starts at 32000 + 1048576 = 1080576 bytes.
void Unarchiver::chargeBytes(uint64_t n)
{
    if (n > byteBudget_)
        throw DamageError("the archive's texts would be copied far more often than the file could hold");
    byteBudget_ -= n;
}

// The root must be a UID, not a value written in place. It may still be UID 0, which comes back
// with class Null, so callers have to check the class.
Unarchiver::Ref Unarchiver::root()
{
    const Object top = plist_.value(plist_.top(), "$top");
    if (plist_.type(top) != Type::Dict)
        throw DamageError("\"$top\" is not a dictionary");
    const Object root = plist_.value(top, "root");
    if (plist_.type(root) != Type::Uid)
        throw DamageError("\"$top\" has no \"root\"");
    return resolve(root);
}

// The one place where UIDs of objects are followed. An absent value gives a Null Ref, and a plain
// value gives a Ref with uid kInline. A UID is checked for range, budget and cycle, in that order,
// before its object is classified. It marks nothing as busy: a caller that descends into the
// object must hold a Busy itself, or cycles go unnoticed.
Unarchiver::Ref Unarchiver::resolve(Object value)
{
    Ref ref;
    ref.node = value;
    const Type type = plist_.type(value);
    if (type == Type::None)
        return ref; // absent: no object
    if (type != Type::Uid) {
        ref.cls = plainValueClass(type);
        return ref;
    }

    const uint64_t uid = plist_.uid(value);
    if (uid >= objects_.size)
        throw DamageError("UID " + std::to_string(uid) + " lies past the object table ("
                          + std::to_string(objects_.size) + " objects)");
    // Each UID followed costs one, "$null" included. This bounds the work when many objects share
    // the same children, which is legal and which the cycle check does not stop.
    if (budget_ == 0)
        throw DamageError("the archive's objects are referred to far more often than the file could hold");
    --budget_;
    // Only objects now being decoded are marked, so two siblings may refer to the same object; a
    // child that refers to its own ancestor is refused.
    if (busy_[uid])
        throw DamageError("cyclic reference: " + objectName(uid) + " refers back to itself");
    ref.uid = uid;
    ref.node = plist_.element(objects_, uid);
    // UID 0 is Null whatever entry 0 holds, so its content is never classified.
    if (uid == 0)
        return ref; // "$null"
    switch (const Type objectType = plist_.type(ref.node)) {
    case Type::Dict:
        ref.cls = classOf(ref.node, uid);
        break;
    case Type::Array:
        // Archived arrays are dictionaries with a "$class" and an "NS.objects" list; a bare array
        // in the table has no class to read it by.
        throw DamageError(objectName(uid) + " is neither a value nor an archived object");
    default:
        ref.cls = plainValueClass(objectType);
        break;
    }
    return ref;
}

// Finds the class of an archived object through its "$class" UID. The range is checked here
// because classRecord() indexes its cache without a check. The UID does not pass through
// resolve(), so class lookups cost no budget.
ArchivedClass Unarchiver::classOf(Object object, uint64_t uid)
{
    const Object cls = plist_.value(object, "$class");
    if (plist_.type(cls) != Type::Uid)
        throw DamageError(objectName(uid) + " names no class");
    const uint64_t classUid = plist_.uid(cls);
    if (classUid >= objects_.size)
        throw DamageError("UID " + std::to_string(classUid) + " of the class of " + objectName(uid)
                          + " lies past the object table (" + std::to_string(objects_.size) + " objects)");
    return classRecord(classUid);
}

// Validates a class record on first use and caches the result by UID, so many objects of one class
// cost a single check. A failed check throws before anything is cached. Precondition: uid is below
// objects_.size.
ArchivedClass Unarchiver::classRecord(uint64_t uid)
{
    if (classes_[uid] >= 0)
        return static_cast<ArchivedClass>(classes_[uid]);
    const Object record = plist_.element(objects_, uid);
    // A record that is no dictionary has no value under any key, so it fails the type test below
    // with the same message.
    const Object name = plist_.value(record, "$classname");
    if (plist_.type(name) != Type::String)
        throw DamageError("class record " + std::to_string(uid) + " has no \"$classname\"");
    const Object chain = plist_.value(record, "$classes");
    // "$classes" is optional and is only checked for shape. The superclass names in it do not
    // affect the result: an unknown "$classname" is refused even if a known class is listed here.
    if (chain != BinaryPlist::kNone) {
        if (plist_.type(chain) != Type::Array)
            throw DamageError("class record " + std::to_string(uid) + " has a \"$classes\" that is not a list");
        for (uint64_t i = 0, n = plist_.count(chain); i < n; ++i) {
            if (plist_.type(plist_.element(chain, i)) != Type::String)
                throw DamageError("class record " + std::to_string(uid) + " lists a class that is not a name");
        }
    }
    const ArchivedClass cls = classNamed(plist_.string(name));
    // The highest enumerator is 12, so it fits in int8_t, and -1 stays free to mean unknown.
    classes_[uid] = static_cast<int8_t>(cls);
    return cls;
}

// Checks every slot before returning, so callers can loop over the list knowing that each element
// is a UID. The elements are not resolved yet; damage in one of them shows only when element()
// reaches it.
Unarchiver::Elements Unarchiver::arrayElements(const Ref &array)
{
    const Object list = plist_.value(array.node, "NS.objects");
    if (plist_.type(list) != Type::Array)
        throw DamageError("array " + objectName(array.uid) + " has no \"NS.objects\" list");
    const Elements out = plist_.array(list);
    for (uint64_t i = 0; i < out.size; ++i) {
        if (plist_.type(plist_.element(out, i)) != Type::Uid)
            throw DamageError("array " + objectName(array.uid) + " holds an element that is not a reference");
    }
    return out;
}

// Accepts both forms of a String Ref: the text itself, or an archived object holding it under
// "NS.string". Call it only for a Ref of class String, since any other node ends in DamageError.
std::string Unarchiver::stringOf(const Ref &string)
{
    Object node = string.node;
    if (plist_.type(node) != Type::String) {
        node = plist_.value(string.node, "NS.string");
        if (plist_.type(node) != Type::String)
            throw DamageError("string " + objectName(string.uid) + " has no \"NS.string\"");
    }
    std::string text = plist_.string(node);
    // Charges the UTF-8 length, which can differ from the size stored in the file: a UTF-16 text
    // of 10 units in the range U+0800 to U+FFFF, surrogates aside, takes 20 bytes there and 30
    // here.
    chargeBytes(text.size());
    return text;
}

// Mirrors stringOf(), with "NS.data" as the wrapped form. The bytes under that key must be written
// in place; a UID there is refused as damage.
std::vector<uint8_t> Unarchiver::dataOf(const Ref &data)
{
    Object node = data.node;
    if (plist_.type(node) != Type::Data) {
        node = plist_.value(data.node, "NS.data");
        if (plist_.type(node) != Type::Data)
            throw DamageError("data " + objectName(data.uid) + " has no \"NS.data\"");
    }
    const std::string_view bytes = plist_.data(node);
    // The view still points into the archive's buffer, so the charge is made before the vector is
    // allocated.
    chargeBytes(bytes.size());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

double Unarchiver::numberOf(const Ref &number) const
{
    switch (plist_.type(number.node)) {
    case Type::Real:
        return plist_.real(number.node);
    case Type::Integer:
        // Integers beyond 2^53 in magnitude may be rounded, as a double cannot hold all of them
        // exactly.
        return static_cast<double>(fromBits(plist_.integer(number.node)));
    case Type::Boolean:
        return plist_.boolean(number.node) ? 1.0 : 0.0;
    default:
        return 0;
    }
}

FileUrl Unarchiver::urlOf(const Ref &url) { return FileUrl::fromPath(urlPath(url, 0)); }

// "NS.relative" is the URL text; "NS.base", when it is not "$null", a URL it is relative to.
std::string Unarchiver::urlPath(const Ref &url, unsigned depth)
{
    // The outer URL has depth 0, so four bases in a row are accepted and a fifth is refused. This
    // bounds the recursion for long chains that contain no cycle.
    if (depth > 4)
        throw DamageError("URL " + objectName(url.uid) + " has bases nested too deep");
    // Held while the bases are followed, so a URL that names itself as base, directly or through
    // another, is reported as a cycle.
    Busy busy(*this, url);
    const Ref relative = resolve(plist_.value(url.node, "NS.relative"));
    if (relative.cls != ArchivedClass::String)
        throw DamageError("URL " + objectName(url.uid) + " has no \"NS.relative\" text");
    const std::string text = stringOf(relative);
    // A view into text, which must stay alive and unchanged until the path has been decoded.
    const std::string_view path = pathPart(text);
    // The base is resolved even when the text turns out to be absolute, so a damaged base
    // reference refuses the archive in that case too. An absent "NS.base" resolves to Null, just
    // like "$null".
    const Ref base = resolve(plist_.value(url.node, "NS.base"));
    if (!scheme(text).empty() || base.cls == ArchivedClass::Null || (!path.empty() && path[0] == '/'))
        return percentDecoded(path);
    if (base.cls != ArchivedClass::Url)
        throw DamageError("URL " + objectName(url.uid) + " has a base that is not a URL");
    std::string merged = urlPath(base, depth + 1);
    // Drops the last segment of the base and appends the relative path. With base "/a/b.txt" and
    // text "c%20d", the slash is at 2, the base shrinks to "/a/" and the result is "/a/c d". A
    // base without a slash is dropped entirely. The base is already decoded, so only the new part
    // is decoded here.
    const std::size_t slash = merged.rfind('/');
    merged.erase(slash == std::string::npos ? 0 : slash + 1);
    return merged + percentDecoded(path);
}

// A value written in place has no slot in the table and nothing can refer back to it, so it is not
// marked. The mark is a flag and not a count: a second Busy on the same object would clear it too
// early.
Unarchiver::Busy::Busy(Unarchiver &archive, const Ref &ref) : archive_(archive), uid_(ref.uid)
{
    if (uid_ != kInline)
        archive_.busy_[uid_] = 1;
}

Unarchiver::Busy::~Busy()
{
    // Runs when an exception unwinds as well, so an object does not stay marked after a failed
    // decode.
    if (uid_ != kInline)
        archive_.busy_[uid_] = 0;
}

// --- Coder -------------------------------------------------------------------------------

Unarchiver::Ref Coder::object(const char *key) { return archive_.resolve(inPlace(key)); }

// Looks the key up in this object's dictionary without following a UID and without spending
// budget. The two-part form finds "start.value" from "start" and ".value" with no joined string to
// build.
Unarchiver::Object Coder::inPlace(std::string_view keyStart, std::string_view keyEnd) const
{
    return archive_.plist().value(object_, keyStart, keyEnd);
}

// Gives nothing when the key is absent, is "$null" or holds another kind. Damage met on the way,
// such as a UID past the table, still throws; the other optional decoders behave the same way.
std::optional<std::string> Coder::decodeString(const char *key)
{
    const Unarchiver::Ref ref = object(key);
    if (ref.cls != ArchivedClass::String)
        return std::nullopt;
    return archive_.stringOf(ref);
}

std::optional<std::vector<uint8_t>> Coder::decodeData(const char *key)
{
    const Unarchiver::Ref ref = object(key);
    if (ref.cls != ArchivedClass::Data)
        return std::nullopt;
    return archive_.dataOf(ref);
}

std::optional<FileUrl> Coder::decodeUrl(const char *key)
{
    const Unarchiver::Ref ref = object(key);
    if (ref.cls != ArchivedClass::Url)
        return std::nullopt;
    return archive_.urlOf(ref);
}

std::optional<std::vector<std::string>> Coder::decodeStringArray(const char *key)
{
    const Unarchiver::Ref ref = object(key);
    if (ref.cls != ArchivedClass::Array)
        return std::nullopt;
    Unarchiver::Busy busy(archive_, ref);
    const Unarchiver::Elements elements = archive_.arrayElements(ref);
    std::vector<std::string> out;
    for (uint64_t i = 0; i < elements.size; ++i) {
        const Unarchiver::Ref item = archive_.element(elements, i);
        // One element of another kind, "$null" included, discards the whole list, so a caller
        // never gets a list with entries silently missing. An empty array still gives an empty
        // list.
        if (item.cls != ArchivedClass::String)
            return std::nullopt;
        out.push_back(archive_.stringOf(item));
    }
    return out;
}

// A media time range is a value object holding two media times, "start" and "duration", in the
// layout of decodeCMTime. A value object without both is some other value: no range.
std::optional<MediaTimeRange> Coder::decodeTimeRange(const char *key)
{
    const Unarchiver::Ref ref = object(key);
    if (ref.cls != ArchivedClass::Value)
        return std::nullopt;
    const BinaryPlist &plist = archive_.plist();
    // Only the two values decide whether this is a range. If a timescale or flags entry is
    // missing, the range is still returned, with the invalid time in that half.
    if (plist.type(plist.value(ref.node, "start.value")) != Type::Integer
        || plist.type(plist.value(ref.node, "duration.value")) != Type::Integer)
        return std::nullopt;
    // Reads the same dictionary through a second Coder, so "start" expands to "start.value",
    // "start.timescale" and so on. These are in-place reads that follow no reference, so no Busy
    // is needed.
    Coder value(archive_, ref.node);
    return MediaTimeRange{value.decodeCMTime("start"), value.decodeCMTime("duration")};
}

int64_t Coder::decodeInteger(const char *key)
{
    const BinaryPlist &plist = archive_.plist();
    const Unarchiver::Object node = inPlace(key);
    // Reals, booleans and UIDs all give 0 here, so the result does not tell a stored 0 from a
    // missing or unsuitable value.
    if (plist.type(node) != Type::Integer)
        return 0;
    return fromBits(plist.integer(node)); // 8-byte integers are signed; a 16-byte one keeps its low 64 bits
}

float Coder::decodeFloat(const char *key)
{
    const BinaryPlist &plist = archive_.plist();
    const Unarchiver::Object node = inPlace(key);
    double v = 0;
    // Integers are accepted beside reals, so a whole number stored as an integer is not read as 0.
    if (plist.type(node) == Type::Real)
        v = plist.real(node);
    else if (plist.type(node) == Type::Integer)
        v = static_cast<double>(fromBits(plist.integer(node)));
    return toFloat(v);
}

std::optional<double> Coder::decodeReal(const char *key)
{
    const Unarchiver::Ref ref = object(key);
    // The Number class also covers integers and booleans, so the node's own type is tested too; an
    // integer 3 gives nothing here, unlike in decodeFloat().
    if (ref.cls != ArchivedClass::Number || archive_.plist().type(ref.node) != Type::Real)
        return std::nullopt;
    return archive_.numberOf(ref);
}

// A rectangle is written in place as the text "{{x, y}, {w, h}}".
Rect Coder::decodeRect(const char *key)
{
    const BinaryPlist &plist = archive_.plist();
    const Unarchiver::Object node = inPlace(key);
    // Only a text written in place counts; a UID that leads to a text gives the zero rectangle.
    if (plist.type(node) != Type::String)
        return Rect();
    return parseRectText(plist.string(node));
}

// A media time is written in place as four integers beside the object's other keys:
// "<key>.value" (int64), "<key>.timescale" (int32), "<key>.flags" (uint32) and "<key>.epoch"
// (int64). Without value, timescale and flags, or with a timescale or flags outside their
// width, it is the invalid time.
MediaTime Coder::decodeCMTime(const char *key)
{
    const BinaryPlist &plist = archive_.plist();
    // Leaves out untouched on failure, so a missing entry keeps the 0 it was initialised with.
    auto integer = [&](const char *suffix, uint64_t &out) {
        const Unarchiver::Object node = inPlace(key, suffix);
        if (plist.type(node) != Type::Integer)
            return false;
        out = plist.integer(node);
        return true;
    };
    uint64_t value = 0, timescale = 0, flags = 0, epoch = 0;
    if (!integer(".value", value) || !integer(".timescale", timescale) || !integer(".flags", flags))
        return MediaTime::invalid();
    // The result is ignored on purpose: the epoch is optional and stays 0 when absent.
    integer(".epoch", epoch);
    const int64_t scale = fromBits(timescale);
    // Range checks come before the narrowing casts, which would otherwise wrap: a timescale of
    // 4294967297 would turn into 1. The timescale is compared as signed, so negative values within
    // 32 bits pass, while flags are compared as unsigned.
    if (scale < INT32_MIN || scale > INT32_MAX || flags > UINT32_MAX)
        return MediaTime::invalid();
    return MediaTime{fromBits(value), static_cast<int32_t>(scale), static_cast<uint32_t>(flags), fromBits(epoch)};
}

Rect parseRectText(const std::string &text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    auto skipBlanks = [&] {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n'))
            ++p;
    };
    // Skips blanks before the character, so spacing between tokens is free. It moves on only when
    // the character matches.
    auto expect = [&](char c) {
        skipBlanks();
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    };
    auto number = [&](double &out) {
        skipBlanks();
        // std::from_chars accepts a minus sign but no leading plus, so the plus is skipped by
        // hand. It also ignores the locale, so the decimal separator is always a point.
        if (p != end && *p == '+')
            ++p;
        const auto [next, ec] = std::from_chars(p, end, out);
        // std::from_chars also reads "inf" and "nan"; the finite test keeps those out of
        // rectangles.
        if (ec != std::errc() || !std::isfinite(out))
            return false;
        p = next;
        return true;
    };
    Rect r;
    // The && chain consumes the tokens strictly left to right and stops at the first mismatch.
    // "{{1, 2}, {3.5, 4}}" gives x 1, y 2, width 3.5 and height 4.
    const bool ok = expect('{') && expect('{') && number(r.x) && expect(',') && number(r.y) && expect('}')
        && expect(',') && expect('{') && number(r.width) && expect(',') && number(r.height) && expect('}')
        && expect('}');
    skipBlanks();
    // Text after the closing braces makes the whole input invalid, and a partly filled rectangle
    // is dropped, so the result is either complete or all zeros.
    return ok && p == end ? r : Rect();
}

// Has three outcomes: numbers set, error set, or neither when the bytes are a readable archive
// whose root is something else. The nested archive gets its own Unarchiver, so its budgets and
// cycle marks are separate from those of any enclosing archive.
NestedNumbers unarchiveNumberArray(const std::vector<uint8_t> &bytes, const Console &console)
{
    NestedNumbers out;
    try {
        Unarchiver archive(bytes.data(), bytes.size(), console);
        const Unarchiver::Ref root = archive.root();
        if (root.cls != ArchivedClass::Array)
            return out;
        Unarchiver::Busy busy(archive, root);
        const Unarchiver::Elements elements = archive.arrayElements(root);
        // Collected locally and moved to the result only after the last element, so a wrong kind
        // or damage halfway leaves numbers unset. An empty array sets it to an empty list.
        std::vector<double> numbers;
        for (uint64_t i = 0; i < elements.size; ++i) {
            const Unarchiver::Ref item = archive.element(elements, i);
            if (item.cls != ArchivedClass::Number)
                return out;
            numbers.push_back(archive.numberOf(item));
        }
        out.numbers = std::move(numbers);
    } catch (const DamageError &e) {
        out.error = e.what();
    }
    return out;
}

} // namespace projvault
