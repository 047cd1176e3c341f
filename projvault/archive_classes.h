#pragma once
// The five classes of the older edition's project archives, as the reader knows them, with the
// defaults that hold when a key is missing or holds something else, and the millisecond fields
// derived from the media times while reading.

#include "projvault/keyed_archive.h"
#include "projvault/media_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace projvault {

// A colour in the generic RGB colour space.
struct GenericRGBColor
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
};

// The state of a task, stored as one character: read "1", parsing "2", conversion "3" (its
// number is not stored), write "4", carry_out "5", error "6" (its error is not stored).
enum class EnumState { read, parsing, conversion, write, carry_out, error };
const char *stateName(EnumState state);

// One recognised frame.
class my_sub
{
public:
    static constexpr ArchivedClass archivedClass = ArchivedClass::my_sub;

    my_sub() = default;
    explicit my_sub(Coder &coder);

    MediaTime time = MediaTime::zero();
    int64_t time_int = 0;
    std::vector<std::string> text_list;
};

// One subtitle block.
class My_sub_ok
{
public:
    static constexpr ArchivedClass archivedClass = ArchivedClass::My_sub_ok;

    My_sub_ok() = default;
    explicit My_sub_ok(Coder &coder);

    MediaTime in_time = MediaTime::zero();
    MediaTime out_time = MediaTime::zero();
    int64_t in_time_int = 0;
    int64_t out_time_int = 0;
    std::string text;
    std::vector<my_sub> my_sub_list;
};

// The per-file job as the older edition kept it. The media asset is never opened here: only the
// URL it was made from is kept. The platform's task group, queue and timer have no place here.
class My_video_subORC
{
public:
    static constexpr ArchivedClass archivedClass = ArchivedClass::My_video_subORC;

    My_video_subORC() = default;
    explicit My_video_subORC(Coder &coder);

    std::optional<FileUrl> in_assset;
    std::optional<MediaTimeRange> timeRange;
    int64_t timeRange_in = 0;
    int64_t timeRange_out = 0;
    MediaTime log_nowtime = MediaTime::zero();
    int64_t log_nowtime_int = 0;
    float out_progress = 0;
    std::optional<FileUrl> out_url_obj;
    MediaTime raw_duration = MediaTime::zero();
    int64_t status = 0; // export status: 0 Unknown, 1 Waiting, 2 Exporting, 3 Completed, 4 Failed, 5 Cancelled
    int64_t status_int = 0;
    std::string out_info_str;
    int64_t frameNumber_orc = 5;
    Rect cropRect;
    std::vector<std::string> recognitionLanguages{"zh-Hans"};
    std::optional<my_sub> new_sub;
    std::vector<my_sub> sub_list;
    std::optional<std::vector<My_sub_ok>> my_sub_ok_list;
    bool is_cancelled = false;
    std::optional<GenericRGBColor> tagColor;
    int64_t version = 1;
    int64_t Identification_engine = 0;
    int64_t Subtype = 0;
    bool isRun_Completed_to_saveSRT = false;
};

// One task of the list.
class Save_Run_task_obj
{
public:
    static constexpr ArchivedClass archivedClass = ArchivedClass::Save_Run_task_obj;

    explicit Save_Run_task_obj(Coder &coder);

    FileUrl raw_url;
    EnumState state = EnumState::read;
    My_video_subORC out_subORC;
    std::optional<std::vector<uint8_t>> bookmarkData;
};

// The root of an archive: the task list.
class Save_all_task_obj
{
public:
    static constexpr ArchivedClass archivedClass = ArchivedClass::Save_all_task_obj;

    // An empty list, version 1.0.
    Save_all_task_obj() = default;
    // Reads the archive at the URL's path. A file that cannot be read as an archive leaves the
    // list empty and the version 1.0, with the reason in readError.
    explicit Save_all_task_obj(const FileUrl &in_url, const Console &console = Console());
    explicit Save_all_task_obj(Coder &coder);

    std::vector<Save_Run_task_obj> Save_Run_task_list;
    float version = 1.0f;

    std::string readError; // empty when the file was read
};

// Reads an archive from bytes in memory into `list`, as the file constructor does once it has
// the file's bytes: false, with the reason in list.readError, when they cannot be read.
bool readArchiveBytes(const uint8_t *data, std::size_t size, const Console &console, Save_all_task_obj &list);

} // namespace projvault
