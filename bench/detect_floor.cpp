// Detection of every file below a folder against the read floor, side by side in one process:
// rounds alternate between only reading each file (as read_floor does) and detecting it the way
// a listing does (detectFile: open, read, guess), over the same list of files, so that the load
// of the machine weighs on both alike; then the guess alone on the bytes read, and the whole
// `ruvex-cli detect --all FOLDER` on one thread. Prints each side's best and median round and
// their ratios to the floor.
// Usage: detect_floor FOLDER [ROUNDS]   (bench/compare.sh makes a 20,000-file tree; RUVEX_CLI
// names another ruvex-cli)
#include "engine/Encoding.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

unsigned long long readAll(const std::vector<std::string>& paths, std::vector<char>& buffer)
{
    unsigned long long total = 0;
    for (const std::string& path : paths) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        ssize_t n;
        while ((n = read(fd, buffer.data(), buffer.size())) > 0)
            total += static_cast<unsigned long long>(n);
        close(fd);
    }
    return total;
}

// Reads as the floor does and guesses the bytes read: the guess alone, without the engine's file
// handling (its checks of the file before reading).
int readAndGuess(const std::vector<std::string>& paths, std::vector<char>& buffer)
{
    int unknown = 0;
    for (const std::string& path : paths) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        size_t size = 0;
        ssize_t n;
        while ((n = read(fd, buffer.data() + size, buffer.size() - size)) > 0)
            size += size_t(n);
        close(fd);
        unknown +=
            detectBytes(QByteArray::fromRawData(buffer.data(), int(size))).code == ECharacterCode::UNKNOWN;
    }
    return unknown;
}

int detectAll(const std::vector<QString>& paths)
{
    int unknown = 0;
    for (const QString& path : paths)
        unknown += detectFile(path).code == ECharacterCode::UNKNOWN;
    return unknown;
}

// The whole command, its output thrown away. Sixteen file handles leave it no pool thread (it
// keeps nine a thread), so that it detects on this one thread as the other sides do.
bool runCli(const char* cli, const char* folder)
{
    const pid_t child = fork();
    if (child == 0) {
        const rlimit few = {16, 16};
        setrlimit(RLIMIT_NOFILE, &few);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
        execl(cli, cli, "detect", "--all", folder, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // Exit 1 only says that some file is uncertain or unknown.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
        if (entry.is_regular_file())
            paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<QString> qpaths;
    for (const std::string& p : paths)
        qpaths.push_back(QString::fromStdString(p));
    std::vector<char> buffer(8 << 20);

    const char* const cli = std::getenv("RUVEX_CLI") ? std::getenv("RUVEX_CLI") : RUVEX_CLI;

    // One untimed pass of each warms the page cache and the guess tables.
    const unsigned long long bytes = readAll(paths, buffer);
    const int unknown = detectAll(qpaths);
    if (!runCli(cli, argv[1])) {
        std::fprintf(stderr, "%s detect --all %s failed\n", cli, argv[1]);
        return 1;
    }
    std::vector<double> floor, detect, guessOnly, whole;
    for (int r = 0; r < rounds; ++r) {
        auto t = Clock::now();
        readAll(paths, buffer);
        floor.push_back(seconds(t));
        t = Clock::now();
        detectAll(qpaths);
        detect.push_back(seconds(t));
        t = Clock::now();
        readAndGuess(paths, buffer);
        guessOnly.push_back(seconds(t));
        t = Clock::now();
        runCli(cli, argv[1]);
        whole.push_back(seconds(t));
    }
    std::printf("%zu files, %llu bytes, %d unknown, %d rounds\n", paths.size(), bytes, unknown, rounds);
    std::printf("read floor: best %.3f s, median %.3f s\n", *std::min_element(floor.begin(), floor.end()),
                median(floor));
    std::printf("detection:  best %.3f s, median %.3f s\n", *std::min_element(detect.begin(), detect.end()),
                median(detect));
    std::printf("read and guess: best %.3f s, median %.3f s (ratio %.2f)\n",
                *std::min_element(guessOnly.begin(), guessOnly.end()), median(guessOnly),
                median(guessOnly) / median(floor));
    std::printf("ruvex-cli detect, one thread: best %.3f s, median %.3f s (ratio %.2f)\n",
                *std::min_element(whole.begin(), whole.end()), median(whole), median(whole) / median(floor));
    std::printf("ratio: best %.2f, median %.2f\n",
                *std::min_element(detect.begin(), detect.end()) /
                    *std::min_element(floor.begin(), floor.end()),
                median(detect) / median(floor));
    return 0;
}
