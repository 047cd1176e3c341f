// The fuzzing entry: any bytes, read as a legacy project archive. The reader either reads them
// or refuses them with a reason; a refusal leaves nothing behind.

#include "projvault/archive_classes.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    projvault::Console silent;
    silent.listener = [](const std::string &) {};
    projvault::Save_all_task_obj list;
    const bool read = projvault::readArchiveBytes(data, size, silent, list);
    if (read != list.readError.empty() || (!read && !list.Save_Run_task_list.empty()))
        std::abort();
    return 0;
}
