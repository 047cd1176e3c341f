#pragma once
// The projvault library reads project archives of the older edition (".lqxocr") and hands their
// tasks to the application as plain records, through its one exported function. This is the
// only header the library shares: the records own all their data, and nothing of the archive
// classes crosses.

#include <cstdint>
#include <string>
#include <vector>

#if defined(PROJVAULT_BUILDING_LIBRARY)
#define PROJVAULT_EXPORT __attribute__((visibility("default")))
#else
#define PROJVAULT_EXPORT
#endif

// One recognised frame; declared for VaultMy_sub_ok and never filled.
struct VaultMy_sub
{
    int64_t time_int = 0; // ms
    std::vector<std::string> text_list;
};

// One subtitle block.
struct VaultMy_sub_ok
{
    int64_t in_time_int = 0;  // ms
    int64_t out_time_int = 0; // ms
    std::string text;         // UTF-8
    std::vector<VaultMy_sub> my_sub_list; // always empty
};

// One task of the archive.
struct VaultMy_video_subORC
{
    std::string path;        // UTF-8 path of the source file
    int32_t status_int = 0;  // 0 Unknown, 1 Waiting, 2 Exporting, 3 Completed, 4 Failed, 5 Cancelled
    int64_t timeRange_in = 0;  // ms
    int64_t timeRange_out = 0; // ms
    float out_progress = 0;    // 0 to 1
    int64_t log_nowtime_int = 0; // ms: where the last run had got to
    int32_t frameNumber_orc = 0; // recognise every N-th frame
    std::vector<double> cropRect; // x, y, width, height
    std::vector<VaultMy_sub_ok> my_sub_ok_list;
    int32_t Identification_engine = 0;
    std::string language;              // the first recognition language; empty when none
    std::vector<uint8_t> bookmarkData; // a copy of the task's bookmark; empty when none
};

// Reads the archive at `path` (UTF-8): one record per task, in archive order; empty when the file
// holds no task or cannot be read as an archive (the reason then goes to standard error). The
// second argument is neither read nor written. Never throws.
PROJVAULT_EXPORT std::vector<VaultMy_video_subORC> getVaultMy_video_subORC_List(std::string path,
                                                                                std::string &unused);
