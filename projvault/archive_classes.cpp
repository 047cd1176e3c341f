/*
 * Turns the bytes of a keyed archive into a tree of plain task objects. The file constructor loads
 * the bytes and passes them to readArchiveBytes, which checks the class of the root and then lets
 * the Coder constructors build the tree, each object decoding those nested in it. A missing key is
 * no failure: it leaves a default, and the millisecond fields are worked out from the decoded
 * times. Damage travels the other way, as a DamageError that readArchiveBytes catches and turns
 * into readError, so a list is either read whole or left empty.
 */
#include "projvault/archive_classes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "projvault/binary_plist.h"

namespace projvault {
namespace {

// Stream formatting keeps six significant digits and drops trailing zeros, so 0.5 gives "0.5"
// where std::to_string would give "0.500000".
std::string numberText(double v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

// A decimal number text, or nothing when the text is not one (empty, blanks, overflow).
std::optional<int64_t> numberIn(const std::string &text) { return parseDecimal(text.data(), text.size()); }

// Reads a whole regular file. Folders, devices and pipes are refused before any read, so that
// a pipe cannot block the reader; so is a file beyond the size an archive may have.
bool readFileBytes(const std::string &path, std::vector<uint8_t> &bytes, std::string &error)
{
    // O_NONBLOCK already matters in open itself, which would otherwise wait for a writer on a
    // pipe. Type and size are then asked of the descriptor, not the path, so they belong to the
    // very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open the file: ") + std::strerror(errno);
        return false;
    }
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        // The failures from here on clear ok instead of returning, which takes them to the close
        // at the end.
        error = std::string("cannot read the file: ") + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ok = false;
    } else if (static_cast<uint64_t>(st.st_size) > ContainerLimits().maxFileSize) {
        error = "the file is larger than " + std::to_string(ContainerLimits().maxFileSize >> 20) + " MB";
        ok = false;
    }
    if (ok) {
        // The size is fixed here: what is appended to the file later is not read, and an empty
        // file skips the loop and succeeds with no bytes.
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = std::string("cannot read the file: ") + std::strerror(errno);
                ok = false;
                break;
            }
            if (n == 0)
                break; // the file got shorter meanwhile: read what is there
            done += static_cast<std::size_t>(n);
        }
        // Cuts off the zero bytes that resize had put where nothing was read.
        bytes.resize(done);
    }
    ::close(fd);
    return ok;
}

// The whole text is compared, so "01" is not "1". It ends as read, like the "0" the caller passes
// when the key is absent.
EnumState stateFromCode(const std::string &code)
{
    if (code == "1")
        return EnumState::read;
    if (code == "2")
        return EnumState::parsing;
    if (code == "3")
        return EnumState::conversion;
    if (code == "4")
        return EnumState::write;
    if (code == "5")
        return EnumState::carry_out;
    return EnumState::read; // "6" too: the error it carried was never stored
}

} // namespace

const char *stateName(EnumState state)
{
    // With no default label, a compiler can warn when a new enumerator has no name here. The
    // return after the switch serves values outside the enumeration.
    switch (state) {
    case EnumState::read:
        return "read";
    case EnumState::parsing:
        return "parsing";
    case EnumState::conversion:
        return "conversion(0.0)";
    case EnumState::write:
        return "write";
    case EnumState::carry_out:
        return "carry_out";
    case EnumState::error:
        return "error";
    }
    return "read";
}

my_sub::my_sub(Coder &coder)
{
    time = coder.decodeCMTime("time");
    text_list = coder.decodeStringArray("text_list").value_or(std::vector<std::string>());
    // Derived, not stored under a key of its own, so it has to follow the decoding of time.
    time_int = time.milliseconds();
}

My_sub_ok::My_sub_ok(Coder &coder)
{
    in_time = coder.decodeCMTime("in_time");
    out_time = coder.decodeCMTime("out_time");
    in_time_int = in_time.milliseconds();
    out_time_int = out_time.milliseconds();
    text = coder.decodeString("text").value_or(std::string());
    my_sub_list = coder.decodeArrayOf<my_sub>("my_sub_list").value_or(std::vector<my_sub>());
}

My_video_subORC::My_video_subORC(Coder &coder)
{
    // "_url": the media asset would be opened on it; only the URL is kept.
    in_assset = coder.decodeUrl("_url");

    timeRange = coder.decodeTimeRange("timeRange");
    // Without a range both millisecond fields keep the 0 of their declarations.
    if (timeRange) {
        timeRange_in = timeRange->start.milliseconds();
        timeRange_out = timeRange->endMilliseconds();
    }

    log_nowtime = coder.decodeCMTime("log_nowtime");
    log_nowtime_int = log_nowtime.milliseconds();

    // The number is stored as text, and there are two fallbacks: a missing key reads as "0", and a
    // text that is no number gives 0 as well. The range is not checked, so "42" stays 42.
    const std::string statusText = coder.decodeString("status").value_or("0");
    status = numberIn(statusText).value_or(0);
    status_int = status;

    out_info_str = coder.decodeString("out_info_str").value_or(std::string());

    const std::string frameText = coder.decodeString("frameNumber_orc").value_or("5");
    frameNumber_orc = numberIn(frameText).value_or(5);

    cropRect = coder.decodeRect("cropRect");
    recognitionLanguages =
        coder.decodeStringArray("recognitionLanguages").value_or(std::vector<std::string>{"zh-Hans"});
    sub_list = coder.decodeArrayOf<my_sub>("sub_list").value_or(std::vector<my_sub>());

    out_progress = coder.decodeFloat("out_progress");
    coder.console().line("对象读出进度 " + numberText(out_progress));

    raw_duration = coder.decodeCMTime("raw_duration");
    // Stays optional, unlike sub_list, so that an absent list can be told from an empty one.
    my_sub_ok_list = coder.decodeArrayOf<My_sub_ok>("my_sub_ok_list");

    // The colour is an archive inside the archive, holding red, green, blue and alpha in that
    // order. An error in it is only logged and the job is still read; any count other than four
    // leaves tagColor unset.
    if (const std::optional<std::vector<uint8_t>> colour = coder.decodeData("tagColor")) {
        const NestedNumbers nested = unarchiveNumberArray(*colour, coder.console());
        if (!nested.error.empty())
            coder.console().line("读取颜色发生错误 " + nested.error);
        else if (nested.numbers && nested.numbers->size() == 4)
            tagColor = GenericRGBColor{(*nested.numbers)[0], (*nested.numbers)[1], (*nested.numbers)[2],
                                       (*nested.numbers)[3]};
    }

    // An absent key gives 0 here, so an archive without "version" yields version 0.
    version = coder.decodeInteger("version");
    Identification_engine = coder.decodeInteger("Identification_engine");
    Subtype = coder.decodeInteger("Subtype");
}

Save_Run_task_obj::Save_Run_task_obj(Coder &coder)
{
    raw_url = coder.decodeUrl("raw_url").value_or(FileUrl::fromPath(std::string()));
    // Without this object the default job stays, whose version is 1, while a decoded job that
    // lacks the key has version 0.
    if (std::optional<My_video_subORC> job = coder.decodeObjectOf<My_video_subORC>("out_subORC"))
        out_subORC = std::move(*job);

    const std::string code = coder.decodeString("state_int").value_or("0");
    state = stateFromCode(code);
    // Logs the stored code beside the state chosen, so an unknown "7" shows up as "7 read".
    coder.console().line("状态读出前 " + code + " " + stateName(state));

    // Security-scoped bookmarks do not exist on this platform: the bytes are kept as they are and
    // nothing is resolved.
    bookmarkData = coder.decodeData("bookmarkData");
    if (!bookmarkData)
        coder.console().line("读出bookmarkData：为空");
}

Save_all_task_obj::Save_all_task_obj(Coder &coder)
{
    Save_Run_task_list =
        coder.decodeArrayOf<Save_Run_task_obj>("Save_Run_task_list").value_or(std::vector<Save_Run_task_obj>());
    const std::optional<double> v = coder.decodeReal("version");
    // A decoded list without a version gets 0, not the 1.0 of a default list.
    version = v ? toFloat(*v) : 0.0f;
}

Save_all_task_obj::Save_all_task_obj(const FileUrl &in_url, const Console &console)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (readFileBytes(in_url.path, bytes, error))
        readArchiveBytes(bytes.data(), bytes.size(), console, *this);
    else
        readError = error;
    // Printed after the reading and whether or not it worked, so it follows the lines that
    // decoding logs.
    console.line("路径 " + in_url.absoluteString());
}

bool readArchiveBytes(const uint8_t *data, std::size_t size, const Console &console, Save_all_task_obj &list)
{
    // Clears what an earlier read left in the list, its readError included.
    list = Save_all_task_obj();
    try {
        Unarchiver archive(data, size, console);
        const Unarchiver::Ref root = archive.root();
        if (root.cls != ArchivedClass::Save_all_task_obj) {
            list.readError = root.cls == ArchivedClass::Null ? "the archive has no root object"
                                                              : "the root object is not a task list";
            return false;
        }
        // Declared before coder and decoded, it is destroyed after them and so spans the whole
        // decoding of the root.
        Unarchiver::Busy busy(archive, root);
        Coder coder(archive, root.node);
        // Decoding goes into a local object, so an exception halfway cannot leave part of the
        // tasks in the list.
        Save_all_task_obj decoded(coder);
        list.Save_Run_task_list = std::move(decoded.Save_Run_task_list);
        list.version = decoded.version;
        return true;
    } catch (const DamageError &e) {
        list = Save_all_task_obj();
        list.readError = e.what();
    } catch (const std::bad_alloc &) {
        list = Save_all_task_obj();
        list.readError = "not enough memory to read the archive";
    }
    return false;
}

} // namespace projvault
