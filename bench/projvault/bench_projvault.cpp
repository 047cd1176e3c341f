// Reads archives of a long batch of the older edition through the projvault library: time and
// peak memory of getVaultMy_video_subORC_List against the file size, for one to five tasks of a
// two-hour film each (1,500 blocks, 45,000 raw frames). Each measurement runs in a child process
// of its own, so that its peak memory is its own; the best of three runs by CPU time is shown, with
// its wall time. The phases (the container check alone; the check and the decoding into the archive
// classes) are CPU times.
//
// usage: bench_projvault [max_tasks [blocks [frames]]]   (archives are cached in LQX_BENCH_DATA)

#include "projvault/archive_classes.h"
#include "projvault/binary_plist.h"
#include "projvault/vault_records.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Figures
{
    double seconds = 0;
    double cpuSeconds = 0; // user and system time of the child: what one core spent, load or not
    double peakMb = 0;
    long records = 0;
    long blocks = 0;
};

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double cpuNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// Runs `work` in a child process; returns what the child measured.
template <class Work>
Figures inChild(Work work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::fflush(stdout); // what is buffered is printed once, not again by the child
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The reader's console lines are not the figures.
        (void)!freopen("/dev/null", "w", stdout);
        (void)!freopen("/dev/null", "w", stderr);
        const double cpuStart = cpuNow();
        Figures f = work();
        f.cpuSeconds = cpuNow() - cpuStart;
        f.peakMb = peakRssMb();
        (void)!write(fds[1], &f, sizeof f);
        _exit(0);
    }
    close(fds[1]);
    Figures f;
    (void)!read(fds[0], &f, sizeof f);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return f;
}

std::string archiveFor(int tasks, int blocks, int frames)
{
    const std::string dir = LQX_BENCH_DATA;
    const std::string path = dir + "/batch_" + std::to_string(tasks) + "x" + std::to_string(blocks) + "x"
        + std::to_string(frames) + ".lqxocr";
    struct stat st{};
    if (stat(path.c_str(), &st) == 0)
        return path;
    std::printf("writing %s ...\n", path.c_str());
    std::fflush(stdout);
    const std::string command = "mkdir -p '" + dir + "' && '" LQX_PYTHON "' '" LQX_LONG_BATCH_SCRIPT "' '" + path + ".tmp' "
        + std::to_string(tasks) + " " + std::to_string(blocks) + " " + std::to_string(frames) + " && mv '" + path
        + ".tmp' '" + path + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    const int maxTasks = argc > 1 ? std::atoi(argv[1]) : 5;
    const int blocks = argc > 2 ? std::atoi(argv[2]) : 1500;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 45000;
    const int rounds = 3;

    const Figures idle = inChild([] { return Figures(); });
    std::printf("tasks of %d blocks and %d raw frames; best of %d runs, each in a process of its own; "
                "peak memory above an idle process (%.1f MB)\n\n",
                blocks, frames, rounds, idle.peakMb);
    std::printf("%5s %8s %8s %8s %10s %9s %11s %9s %9s\n", "tasks", "file MB", "call s", "cpu s", "cpu s/MB",
                "peak MB", "peak per MB", "check s", "read s");
    for (int tasks = 1; tasks <= maxTasks; ++tasks) {
        const std::string path = archiveFor(tasks, blocks, frames);
        struct stat st{};
        stat(path.c_str(), &st);
        const double fileMb = st.st_size / 1048576.0;

        Figures best;
        best.seconds = 1e300;
        for (int r = 0; r < rounds; ++r) {
            const Figures f = inChild([&] {
                Figures out;
                std::string unused;
                const double start = now();
                const std::vector<VaultMy_video_subORC> list = getVaultMy_video_subORC_List(path, unused);
                out.seconds = now() - start;
                out.records = long(list.size());
                for (const VaultMy_video_subORC &record : list)
                    out.blocks += long(record.my_sub_ok_list.size());
                return out;
            });
            if (f.cpuSeconds < best.cpuSeconds || r == 0)
                best = f;
        }

        // The phases inside the call: the container check alone, and the check with the decoding.
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
        const Figures check = inChild([&] {
            Figures out;
            projvault::ContainerFacts facts;
            std::string reason;
            const double start = now();
            projvault::checkBinaryPlist(data, bytes.size(), projvault::ContainerLimits(), facts, reason);
            out.seconds = now() - start;
            return out;
        });
        const Figures read = inChild([&] {
            Figures out;
            projvault::Console silent;
            silent.listener = [](const std::string &) {};
            projvault::Save_all_task_obj list;
            const double start = now();
            projvault::readArchiveBytes(data, bytes.size(), silent, list);
            out.seconds = now() - start;
            return out;
        });

        const double peak = best.peakMb - idle.peakMb;
        std::printf("%5d %8.1f %8.3f %8.3f %10.4f %9.1f %11.2f %9.3f %9.3f   (%ld records, %ld blocks)\n", tasks,
                    fileMb, best.seconds, best.cpuSeconds, best.cpuSeconds / fileMb, peak, peak / fileMb,
                    check.cpuSeconds, read.cpuSeconds, best.records, best.blocks);
        std::fflush(stdout);
    }
    return 0;
}
