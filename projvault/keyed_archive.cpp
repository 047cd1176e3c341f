#include "projvault/keyed_archive.h"

#include "projvault/plist_container_check.h"

#include <plist/plist.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace projvault {
namespace {

std::string_view stringView(plist_t node)
{
    uint64_t length = 0;
    const char *p = plist_get_string_ptr(node, &length);
    return p ? std::string_view(p, length) : std::string_view();
}

bool isType(plist_t node, plist_type type) { return node && plist_get_node_type(node) == type; }

// The items of an array node, in order (walked once: indexing each would walk the list again).
std::vector<plist_t> itemsOf(plist_t array)
{
    std::vector<plist_t> out;
    out.reserve(plist_array_get_size(array));
    plist_array_iter it = nullptr;
    plist_array_new_iter(array, &it);
    const std::unique_ptr<void, void (*)(void *)> iterator(it, std::free);
    for (plist_t item = nullptr;;) {
        plist_array_next_item(array, it, &item);
        if (!item)
            break;
        out.push_back(item);
    }
    return out;
}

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
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexDigit(s[i + 1]);
            const int lo = hexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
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
    throw DamageError("the archive names the unknown class \"" + std::string(name) + "\"");
}

std::string objectName(uint64_t uid) { return "object " + std::to_string(uid); }

// What a value written as itself stands for: texts, data and numbers are the platform's objects
// of those kinds; anything else is no object this reader uses.
ArchivedClass plainValueClass(plist_type type)
{
    switch (type) {
    case PLIST_STRING:
        return ArchivedClass::String;
    case PLIST_DATA:
        return ArchivedClass::Data;
    case PLIST_UINT:
    case PLIST_REAL:
    case PLIST_BOOLEAN:
        return ArchivedClass::Number;
    default:
        return ArchivedClass::OtherFoundation;
    }
}

} // namespace

void Console::line(const std::string &text) const
{
    if (listener) {
        listener(text);
        return;
    }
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
    ContainerFacts facts;
    std::string reason;
    if (!checkBinaryPlist(data, size, ContainerLimits(), facts, reason))
        throw DamageError(reason);
    plist_t parsed = nullptr;
    plist_from_bin(reinterpret_cast<const char *>(data), static_cast<uint32_t>(size), &parsed);
    plist_.reset(parsed);
    if (!parsed)
        throw DamageError("the property list cannot be parsed");
    if (!isType(parsed, PLIST_DICT))
        throw DamageError("not a keyed archive: the top object is not a dictionary");
    const plist_t archiver = plist_dict_get_item(parsed, "$archiver");
    if (!isType(archiver, PLIST_STRING) || stringView(archiver) != "NSKeyedArchiver")
        throw DamageError("not a keyed archive: no \"$archiver\" NSKeyedArchiver");
    const plist_t objects = plist_dict_get_item(parsed, "$objects");
    if (!isType(objects, PLIST_ARRAY))
        throw DamageError("\"$objects\" is not an array");
    objects_ = itemsOf(objects);
    busy_.assign(objects_.size(), 0);
    classes_.assign(objects_.size(), -1);
    // A walk through an archive without shared objects follows each reference once; the
    // expanded tree bounds the references. Twice that leaves room for objects shared on purpose.
    budget_ = 2 * facts.expandedNodes + 1024;
    // Texts shared by many objects are copied into each; the same room as the container check's.
    byteBudget_ = 32 * uint64_t(size) + (uint64_t(1) << 20);
}

void Unarchiver::chargeBytes(uint64_t n)
{
    if (n > byteBudget_)
        throw DamageError("the archive's texts would be copied far more often than the file could hold");
    byteBudget_ -= n;
}

void Unarchiver::PlistFree::operator()(void *plist) const { plist_free(plist); }

Unarchiver::Ref Unarchiver::root()
{
    const plist_t top = plist_dict_get_item(plist_.get(), "$top");
    if (!isType(top, PLIST_DICT))
        throw DamageError("\"$top\" is not a dictionary");
    const plist_t root = plist_dict_get_item(top, "root");
    if (!isType(root, PLIST_UID))
        throw DamageError("\"$top\" has no \"root\"");
    return resolve(root);
}

Unarchiver::Ref Unarchiver::resolve(plist_t value)
{
    Ref ref;
    ref.node = value;
    if (!value)
        return ref; // absent: no object
    if (plist_get_node_type(value) != PLIST_UID) {
        ref.cls = plainValueClass(plist_get_node_type(value));
        return ref;
    }

    uint64_t uid = 0;
    plist_get_uid_val(value, &uid);
    if (uid >= objects_.size())
        throw DamageError("UID " + std::to_string(uid) + " lies past the object table ("
                          + std::to_string(objects_.size()) + " objects)");
    if (budget_ == 0)
        throw DamageError("the archive's objects are referred to far more often than the file could hold");
    --budget_;
    if (busy_[uid])
        throw DamageError("cyclic reference: " + objectName(uid) + " refers back to itself");
    ref.uid = uid;
    ref.node = objects_[uid];
    if (uid == 0)
        return ref; // "$null"
    switch (plist_get_node_type(ref.node)) {
    case PLIST_DICT:
        ref.cls = classOf(ref.node, uid);
        break;
    case PLIST_ARRAY:
        throw DamageError(objectName(uid) + " is neither a value nor an archived object");
    default:
        ref.cls = plainValueClass(plist_get_node_type(ref.node));
        break;
    }
    return ref;
}

ArchivedClass Unarchiver::classOf(plist_t object, uint64_t uid)
{
    const plist_t cls = plist_dict_get_item(object, "$class");
    if (!isType(cls, PLIST_UID))
        throw DamageError(objectName(uid) + " names no class");
    uint64_t classUid = 0;
    plist_get_uid_val(cls, &classUid);
    if (classUid >= objects_.size())
        throw DamageError("UID " + std::to_string(classUid) + " of the class of " + objectName(uid)
                          + " lies past the object table (" + std::to_string(objects_.size()) + " objects)");
    return classRecord(classUid);
}

ArchivedClass Unarchiver::classRecord(uint64_t uid)
{
    if (classes_[uid] >= 0)
        return static_cast<ArchivedClass>(classes_[uid]);
    const plist_t record = objects_[uid];
    const plist_t name = isType(record, PLIST_DICT) ? plist_dict_get_item(record, "$classname") : nullptr;
    if (!isType(name, PLIST_STRING))
        throw DamageError("class record " + std::to_string(uid) + " has no \"$classname\"");
    const plist_t chain = plist_dict_get_item(record, "$classes");
    if (chain) {
        if (!isType(chain, PLIST_ARRAY))
            throw DamageError("class record " + std::to_string(uid) + " has a \"$classes\" that is not a list");
        for (uint32_t i = 0, n = plist_array_get_size(chain); i < n; ++i) {
            if (!isType(plist_array_get_item(chain, i), PLIST_STRING))
                throw DamageError("class record " + std::to_string(uid) + " lists a class that is not a name");
        }
    }
    const ArchivedClass cls = classNamed(stringView(name));
    classes_[uid] = static_cast<int8_t>(cls);
    return cls;
}

std::vector<plist_t> Unarchiver::arrayElements(const Ref &array)
{
    const plist_t list = plist_dict_get_item(array.node, "NS.objects");
    if (!isType(list, PLIST_ARRAY))
        throw DamageError("array " + objectName(array.uid) + " has no \"NS.objects\" list");
    std::vector<plist_t> out = itemsOf(list);
    for (plist_t item : out) {
        if (!isType(item, PLIST_UID))
            throw DamageError("array " + objectName(array.uid) + " holds an element that is not a reference");
    }
    return out;
}

std::string Unarchiver::stringOf(const Ref &string)
{
    plist_t node = string.node;
    if (!isType(node, PLIST_STRING)) {
        node = plist_dict_get_item(string.node, "NS.string");
        if (!isType(node, PLIST_STRING))
            throw DamageError("string " + objectName(string.uid) + " has no \"NS.string\"");
    }
    const std::string_view text = stringView(node);
    chargeBytes(text.size());
    return std::string(text);
}

std::vector<uint8_t> Unarchiver::dataOf(const Ref &data)
{
    plist_t node = data.node;
    if (!isType(node, PLIST_DATA)) {
        node = plist_dict_get_item(data.node, "NS.data");
        if (!isType(node, PLIST_DATA))
            throw DamageError("data " + objectName(data.uid) + " has no \"NS.data\"");
    }
    uint64_t length = 0;
    const char *p = plist_get_data_ptr(node, &length);
    chargeBytes(length);
    return p ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>();
}

double Unarchiver::numberOf(const Ref &number) const
{
    switch (plist_get_node_type(number.node)) {
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(number.node, &v);
        return v;
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(number.node, &v);
        return static_cast<double>(fromBits(v));
    }
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(number.node, &v);
        return v ? 1.0 : 0.0;
    }
    default:
        return 0;
    }
}

FileUrl Unarchiver::urlOf(const Ref &url) { return FileUrl::fromPath(urlPath(url, 0)); }

// "NS.relative" is the URL text; "NS.base", when it is not "$null", a URL it is relative to.
std::string Unarchiver::urlPath(const Ref &url, unsigned depth)
{
    if (depth > 4)
        throw DamageError("URL " + objectName(url.uid) + " has bases nested too deep");
    Busy busy(*this, url);
    const Ref relative = resolve(plist_dict_get_item(url.node, "NS.relative"));
    if (relative.cls != ArchivedClass::String)
        throw DamageError("URL " + objectName(url.uid) + " has no \"NS.relative\" text");
    const std::string text = stringOf(relative);
    const std::string_view path = pathPart(text);
    const Ref base = resolve(plist_dict_get_item(url.node, "NS.base"));
    if (!scheme(text).empty() || base.cls == ArchivedClass::Null || (!path.empty() && path[0] == '/'))
        return percentDecoded(path);
    if (base.cls != ArchivedClass::Url)
        throw DamageError("URL " + objectName(url.uid) + " has a base that is not a URL");
    std::string merged = urlPath(base, depth + 1);
    const std::size_t slash = merged.rfind('/');
    merged.erase(slash == std::string::npos ? 0 : slash + 1);
    return merged + percentDecoded(path);
}

Unarchiver::Busy::Busy(Unarchiver &archive, const Ref &ref) : archive_(archive), uid_(ref.uid)
{
    if (uid_ != kInline)
        archive_.busy_[uid_] = 1;
}

Unarchiver::Busy::~Busy()
{
    if (uid_ != kInline)
        archive_.busy_[uid_] = 0;
}

// --- Coder -------------------------------------------------------------------------------

Unarchiver::Ref Coder::object(const char *key) { return archive_.resolve(plist_dict_get_item(object_, key)); }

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
    std::vector<std::string> out;
    for (plist_t element : archive_.arrayElements(ref)) {
        const Unarchiver::Ref item = archive_.resolve(element);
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
    if (!isType(plist_dict_get_item(ref.node, "start.value"), PLIST_UINT)
        || !isType(plist_dict_get_item(ref.node, "duration.value"), PLIST_UINT))
        return std::nullopt;
    Coder value(archive_, ref.node);
    return MediaTimeRange{value.decodeCMTime("start"), value.decodeCMTime("duration")};
}

int64_t Coder::decodeInteger(const char *key)
{
    const plist_t node = plist_dict_get_item(object_, key);
    if (!isType(node, PLIST_UINT))
        return 0;
    uint64_t v = 0;
    plist_get_uint_val(node, &v);
    return fromBits(v); // 8-byte integers are signed; a 16-byte one keeps its low 64 bits
}

float Coder::decodeFloat(const char *key)
{
    const plist_t node = plist_dict_get_item(object_, key);
    double v = 0;
    if (isType(node, PLIST_REAL)) {
        plist_get_real_val(node, &v);
    } else if (isType(node, PLIST_UINT)) {
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        v = static_cast<double>(fromBits(bits));
    }
    return toFloat(v);
}

std::optional<double> Coder::decodeReal(const char *key)
{
    const Unarchiver::Ref ref = object(key);
    if (ref.cls != ArchivedClass::Number || !isType(ref.node, PLIST_REAL))
        return std::nullopt;
    return archive_.numberOf(ref);
}

// A rectangle is written in place as the text "{{x, y}, {w, h}}".
Rect Coder::decodeRect(const char *key)
{
    const plist_t node = plist_dict_get_item(object_, key);
    if (!isType(node, PLIST_STRING))
        return Rect();
    return parseRectText(std::string(stringView(node)));
}

// A media time is written in place as four integers beside the object's other keys:
// "<key>.value" (int64), "<key>.timescale" (int32), "<key>.flags" (uint32) and "<key>.epoch"
// (int64). Without value, timescale and flags, or with a timescale or flags outside their
// width, it is the invalid time.
MediaTime Coder::decodeCMTime(const char *key)
{
    const std::string prefix(key);
    auto integer = [&](const char *suffix, uint64_t &out) {
        const plist_t node = plist_dict_get_item(object_, (prefix + suffix).c_str());
        if (!isType(node, PLIST_UINT))
            return false;
        plist_get_uint_val(node, &out);
        return true;
    };
    uint64_t value = 0, timescale = 0, flags = 0, epoch = 0;
    if (!integer(".value", value) || !integer(".timescale", timescale) || !integer(".flags", flags))
        return MediaTime::invalid();
    integer(".epoch", epoch);
    const int64_t scale = fromBits(timescale);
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
    auto expect = [&](char c) {
        skipBlanks();
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    };
    auto number = [&](double &out) {
        skipBlanks();
        if (p != end && *p == '+')
            ++p;
        const auto [next, ec] = std::from_chars(p, end, out);
        if (ec != std::errc() || !std::isfinite(out))
            return false;
        p = next;
        return true;
    };
    Rect r;
    const bool ok = expect('{') && expect('{') && number(r.x) && expect(',') && number(r.y) && expect('}')
        && expect(',') && expect('{') && number(r.width) && expect(',') && number(r.height) && expect('}')
        && expect('}');
    skipBlanks();
    return ok && p == end ? r : Rect();
}

NestedNumbers unarchiveNumberArray(const std::vector<uint8_t> &bytes, const Console &console)
{
    NestedNumbers out;
    try {
        Unarchiver archive(bytes.data(), bytes.size(), console);
        const Unarchiver::Ref root = archive.root();
        if (root.cls != ArchivedClass::Array)
            return out;
        Unarchiver::Busy busy(archive, root);
        std::vector<double> numbers;
        for (plist_t element : archive.arrayElements(root)) {
            const Unarchiver::Ref item = archive.resolve(element);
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
