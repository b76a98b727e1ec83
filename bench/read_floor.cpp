// Reads every file below the given folders and does nothing else: the least any detector
// that reads whole files must spend.
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

int main(int argc, char* argv[])
{
    std::vector<char> buffer(1 << 20);
    unsigned long long total = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i])) {
            if (!entry.is_regular_file())
                continue;
            const int fd = open(entry.path().c_str(), O_RDONLY);
            if (fd < 0)
                continue;
            ssize_t n;
            while ((n = read(fd, buffer.data(), buffer.size())) > 0)
                total += static_cast<unsigned long long>(n);
            close(fd);
        }
    }
    std::printf("%llu bytes\n", total);
    return 0;
}
