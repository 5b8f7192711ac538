/*
 * Reads the captured output back from the file the child writes to, the same way on every
 * platform.
 */
#include "support/child_process.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace morvesk::test {

std::string ChildProcess::output() const
{
    std::ifstream in(output_file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ChildProcess::wait_for_output(const std::string& text, std::chrono::seconds bound) const
{
    const auto until = std::chrono::steady_clock::now() + bound;
    // Rereads the whole file each round, so text that arrives in several writes is still found; a
    // zero bound returns false without looking.
    while (std::chrono::steady_clock::now() < until) {
        if (output().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace morvesk::test
