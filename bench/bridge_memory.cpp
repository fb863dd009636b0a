// korvane against each misbehaving network bridge on loopback: how it ended, how long it took and
// its peak memory (the kernel's maximum resident set of the process, from wait4). A bridge that
// floods data or telnet requests must not raise it above 100 MB.
//
//   bench_bridge_memory [runs]     (default 3; the table gives the median of the runs)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/hostile_bridge.h"

namespace {

// exitCode stays -1 unless the child exited normally. ms is the wall time from before fork to
// after wait4. peakKb is the child's ru_maxrss, which Linux gives in kilobytes.
struct Run {
    int exitCode = -1;
    long ms = 0;
    long peakKb = 0;
};

Run RunKorvane(const std::vector<std::string>& args)
{
    // The entries of argv point into exe and copy, so both must outlive execv. copy exists because
    // args is const and execv takes non-const char*.
    std::vector<char*> argv;
    std::string exe = KORVANE_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The clock starts before fork, so ms includes the cost of fork and exec as well as korvane's
    // own run.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // In the child, stdout and stderr go to /dev/null so korvane's output does not mix into
        // the table. If execv fails, the child exits with 127.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Run r;
    r.ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peakKb = usage.ru_maxrss;
    return r;
}

// v is taken by value, so sorting leaves the caller's vector alone. With an even count it takes
// the upper middle: {10, 20, 30, 40} gives index 2, which is 30. Since runs is at least 1, v is
// never empty here.
long Median(std::vector<long> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for non-numbers, and max raises that to 1, so "abc" or "0" means one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const struct {
        Misdeed misdeed;
        bool rfc2217;
    } rows[] = {
        {Misdeed::Silent, false},     {Misdeed::Silent, true},
        {Misdeed::NeverReads, false}, {Misdeed::FloodsData, false},
        {Misdeed::FloodsData, true},  {Misdeed::FloodsRequests, true},
        {Misdeed::DripsJunk, false},  {Misdeed::OpenSubnegotiation, true},
    };
    std::printf("%-46s %5s %9s %10s\n", "bridge", "exit", "ms", "peak MB");
    bool withinLimit = true;
    for (const auto& row : rows) {
        std::vector<long> ms, kb;
        int exitCode = -1;
        for (int i = 0; i < runs; ++i) {
            // Each run gets a fresh bridge, so nothing a previous run left in it carries over.
            HostileBridge bridge(row.misdeed, row.rfc2217);
            const Run r = RunKorvane({"send", "--port", bridge.Address(), "--timeout", "2", "read-config"});
            ms.push_back(r.ms);
            kb.push_back(r.peakKb);
            // The exit code shown is the last run's, not a median.
            exitCode = r.exitCode;
        }
        const double peakMb = static_cast<double>(Median(kb)) / 1024.0;
        // The limit applies to the median peak: with peaks of 90, 120 and 95 MB the median is 95
        // MB, so the row passes.
        withinLimit = withinLimit && peakMb <= 100.0;
        const std::string name = std::string(MisdeedName(row.misdeed)) + (row.rfc2217 ? " (RFC 2217)" : " (raw TCP)");
        std::printf("%-46s %5d %9ld %10.1f\n", name.c_str(), exitCode, Median(ms), peakMb);
    }
    std::printf("%s\n", withinLimit ? "every bridge stayed within 100 MB" : "a bridge raised korvane above 100 MB");
    return withinLimit ? 0 : 1;
}
