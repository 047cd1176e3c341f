/*
 * Opens an archive through the archive classes and flattens each task into a record that owns its
 * data. getVaultMy_video_subORC_List() drives the work, recordOf() copies one task, and
 * diagnostic() writes task paths and failures to standard error.
 */
#include "projvault/vault_records.h"

#include "projvault/archive_classes.h"

#include <cstdio>
#include <exception>

namespace {

void diagnostic(const std::string &text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

VaultMy_video_subORC recordOf(const projvault::Save_Run_task_obj &task)
{
    const projvault::My_video_subORC &job = task.out_subORC;
    VaultMy_video_subORC record;
    record.path = task.raw_url.path;
    // Only the low 32 bits are kept: a stored 4294967299 (2^32 + 3) arrives as 3.
    record.status_int = projvault::low32(job.status_int);
    record.timeRange_in = job.timeRange_in;
    record.timeRange_out = job.timeRange_out;
    record.out_progress = job.out_progress;
    record.log_nowtime_int = job.log_nowtime_int;
    record.frameNumber_orc = projvault::low32(job.frameNumber_orc);
    record.cropRect = {job.cropRect.x, job.cropRect.y, job.cropRect.width, job.cropRect.height};
    if (job.my_sub_ok_list) {
        record.my_sub_ok_list.reserve(job.my_sub_ok_list->size());
        for (const projvault::My_sub_ok &block : *job.my_sub_ok_list)
            record.my_sub_ok_list.push_back(VaultMy_sub_ok{block.in_time_int, block.out_time_int, block.text, {}});
    }
    record.Identification_engine = projvault::low32(job.Identification_engine);
    // The check is needed because front() on an empty list is undefined.
    if (!job.recognitionLanguages.empty())
        record.language = job.recognitionLanguages.front();
    if (task.bookmarkData)
        record.bookmarkData = *task.bookmarkData;
    return record;
}

} // namespace

std::vector<VaultMy_video_subORC> getVaultMy_video_subORC_List(std::string path, std::string &)
{
    try {
        const projvault::FileUrl url = projvault::FileUrl::fromPath(path);
        const projvault::Save_all_task_obj archive(url);
        // A read error is only reported; the loop below still hands over whatever tasks the
        // archive object holds.
        if (!archive.readError.empty())
            diagnostic("projvault: cannot read " + path + ": " + archive.readError);
        // Declared inside the try block, so an exception part way through drops the records made
        // so far and the caller gets an empty list.
        std::vector<VaultMy_video_subORC> records;
        records.reserve(archive.Save_Run_task_list.size());
        for (const projvault::Save_Run_task_obj &task : archive.Save_Run_task_list) {
            diagnostic("Task ID: " + task.raw_url.path);
            records.push_back(recordOf(task));
        }
        return records;
    } catch (const std::exception &e) {
        diagnostic("projvault: cannot read " + path + ": " + e.what());
    }
    return {};
}
