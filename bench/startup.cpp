// Time from process start to the first painted frame: the modern window against an empty
// QWidget, started alternately, offscreen. Medians and their ratio.
#include <time.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

// The monotonic clock has one origin for every process on the machine, so the probe can subtract a
// time taken here from its own readings. 12 s and 345,600,000 ns give 12345.6.
double now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Milliseconds since spawn: first frame, main, application, constructed, built, shown; then
// the probe's CPU milliseconds up to the first frame.
std::vector<double> first_frame(const std::string& kind, const bench::TempDir& home)
{
    // The clock is read before the child exists, so creating and loading the process counts
    // towards each wall-time mark. HOME, APPDATA and XDG_RUNTIME_DIR point into the temporary
    // folder instead of the user's own.
    bench::Child probe({bench::sibling("bench_startup_probe").string(), kind, bench::fixed(now_ms(), 3)}, true,
                       {"QT_QPA_PLATFORM=offscreen", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
                        "HOME=" + home.path().string(), "APPDATA=" + (home.path() / "appdata").string(),
                        "XDG_RUNTIME_DIR=" + home.path().string()});
    std::istringstream line(probe.read_line(std::chrono::seconds(60)));
    probe.wait();
    std::vector<double> marks;
    // Extraction stops at the first thing that is not a number, so an empty or cut line gives
    // fewer than seven marks and throws below, before partial marks reach the medians.
    for (double mark = 0; line >> mark;) marks.push_back(mark);
    if (marks.size() != 7) throw std::runtime_error("probe printed an unexpected line");
    return marks;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 10;
    if (argc > 2 && std::string(argv[1]) == "--rounds") rounds = std::stoi(argv[2]);
    bench::TempDir home;
    // One list per mark, in the order the probe prints them: index 0 is the first frame, 1 to 5
    // the phases before it, 6 the CPU time.
    std::vector<std::vector<double>> modern(7), empty(7), label(7);
    const auto keep = [](std::vector<std::vector<double>>& into, const std::vector<double>& marks) {
        for (std::size_t i = 0; i < marks.size(); ++i) into[i].push_back(marks[i]);
    };
    first_frame("modern", home);  // warms the page cache for all three
    first_frame("empty", home);
    first_frame("label", home);
    for (int round = 0; round < rounds; ++round) {
        // Odd rounds run the three in reverse, so a machine that steadily slows down does not
        // always favour the same side.
        if (round % 2 == 0) {
            keep(modern, first_frame("modern", home));
            keep(empty, first_frame("empty", home));
            keep(label, first_frame("label", home));
        } else {
            keep(label, first_frame("label", home));
            keep(empty, first_frame("empty", home));
            keep(modern, first_frame("modern", home));
        }
    }
    const double m = bench::median(modern[0]);
    const double e = bench::median(empty[0]);
    std::printf("start-up to first frame (offscreen, %d runs each, medians): modern window %.1f ms, empty QWidget %.1f ms\n",
                rounds, m, e);
    const double l = bench::median(label[0]);
    std::printf("  a QWidget holding one QLabel (the font system's set-up): %.1f ms, modern/label %.2f\n", l, m / l);
    for (auto* side : {&modern, &empty}) {
        const auto& v = *side;
        // The times are cumulative, so a phase's own cost is the difference from the one before
        // it. v[0] goes last because the frame is printed first by the probe but happens last.
        std::printf("  %-7s phases (median ms since spawn): main %.1f, application %.1f, controller %.1f, layout %.1f, "
                    "shown %.1f, frame %.1f\n",
                    side == &modern ? "modern" : "empty", bench::median(v[1]), bench::median(v[2]),
                    bench::median(v[3]), bench::median(v[4]), bench::median(v[5]), bench::median(v[0]));
    }
    std::printf("  CPU to first frame (median ms): modern %.1f, empty %.1f, one label %.1f: ratio %.2f\n",
                bench::median(modern[6]), bench::median(empty[6]), bench::median(label[6]),
                bench::median(modern[6]) / bench::median(empty[6]));
    // A ratio of medians, not a median of per-round ratios: 150 ms against 120 ms gives 1.25 and
    // MET. The exit status is 0 either way.
    std::printf("  ratio: %.2f  (goal <= 1.5: %s)\n", m / e, m / e <= 1.5 ? "MET" : "MISSED");
    return 0;
}
