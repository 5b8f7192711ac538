// A second program writing a part file: opens one for the wanted name, writes, says
// "written", waits for the go file to appear, publishes, then says where it went.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "engine/storage/part_file.h"
#include "engine/storage/path_text.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "Usage: part_writer WANTED CONTENT GO_FILE\n");
        return 2;
    }
    using namespace morvesk;
    PartFile file(path_from_utf8(argv[1]));
    Status written = file.open();
    if (written) {
        written = file.write(argv[2]);
    }
    if (!written) {
        std::printf("failed: %s\n", written.error().c_str());
        return 1;
    }
    std::printf("written\n");
    std::fflush(stdout);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(path_from_utf8(argv[3])) && std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (const Status published = file.publish(); !published) {
        std::printf("failed: %s\n", published.error().c_str());
        return 1;
    }
    std::printf("published %s\n", file_name_text(file.destination()).c_str());
    return 0;
}
