/*
 * Helpers that a benchmark's main program chains together: pinToCore keeps the process on one
 * core, takeOption reads counts such as rounds from the command line, rotateRounds or
 * pairedBlockRatios collect times or per-pair ratios, and printRatio or printMedianOfMedians
 * reduce them to one printed line. The two printers and median all go through quantile, which
 * interpolates on an already sorted vector. No state is shared between calls; every result is
 * returned or printed at once.
 */
#include "Rounds.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tolva::bench {

namespace {

/// The value at the fraction of the sorted values, between neighbours as needed.
double quantile(const std::vector<double>& sorted, double fraction)
{
    // Needs at least one value, since size() - 1 would wrap on an empty vector; every caller here
    // checks for empty first. Example: four values at fraction 0.5 give place 1.5, so below is 1,
    // above is 2, and the result lies halfway between the second and third values.
    const double place = fraction * double(sorted.size() - 1);
    const size_t below = size_t(place);
    // Clamped so that fraction 1.0 (place equal to the last index) reads the last value and never
    // one past it.
    const size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (place - double(below));
}

} // namespace

std::vector<std::vector<double>> rotateRounds(
    int rounds, const std::vector<std::function<double()>>& runs, int warmUpRounds)
{
    // The warm-up results are thrown away; only the side effects of running count.
    for (int round = 0; round < warmUpRounds; ++round) {
        for (const std::function<double()>& run : runs) {
            run();
        }
    }
    std::vector<std::vector<double>> times(runs.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t turn = 0; turn < runs.size(); ++turn) {
            // With three runs, round 0 runs 0,1,2, round 1 runs 1,2,0 and round 2 runs 2,0,1, so
            // each run goes first equally often over a multiple of three rounds.
            const size_t run = (size_t(round) + turn) % runs.size();
            times[run].push_back(runs[run]());
        }
    }
    return times;
}

std::vector<double> pairedBlockRatios(
    int blocks, const std::function<double()>& bare, const std::function<double()>& engine)
{
    std::vector<double> ratios;
    for (int block = 0; block < blocks; ++block) {
        double bareTime = 0, engineTime = 0;
        // Even blocks time the bare side first and odd blocks the engine first, so neither side is
        // always the one that runs after the other.
        if (block % 2 == 0) {
            bareTime = bare();
            engineTime = engine();
        } else {
            engineTime = engine();
            bareTime = bare();
        }
        // A ratio above 1 means the engine's block took longer than the bare library's.
        ratios.push_back(engineTime / bareTime);
    }
    return ratios;
}

int pinToCore(int cpu)
{
    if (cpu < 0) {
        // sched_getcpu gives -1 when it fails, which the check below turns into a -1 result.
        cpu = sched_getcpu();
    }
    if (cpu < 0 || cpu >= CPU_SETSIZE) {
        return -1;
    }
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(cpu, &cores);
    // Pid 0 applies the mask to the calling thread.
    return sched_setaffinity(0, sizeof(cores), &cores) == 0 ? cpu : -1;
}

// Takes its argument by value, so sorting never reorders the caller's vector.
double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return quantile(values, 0.5);
}

void printRatio(
    const std::string& measure, const std::vector<double>& engine, const std::vector<double>& bare, const char* unit)
{
    std::vector<double> ratios;
    // Rounds are paired by index; a longer vector's extra entries are ignored.
    for (size_t i = 0; i < engine.size() && i < bare.size(); ++i) {
        ratios.push_back(engine[i] / bare[i]);
    }
    if (ratios.empty()) {
        std::printf("%s: no rounds\n", measure.c_str());
        return;
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%s: engine/bare median %.3f, quartiles %.3f-%.3f, range %.3f-%.3f over %zu rounds%s "
                "(median engine %.1f, bare %.1f %s)\n",
        measure.c_str(), quantile(ratios, 0.5), quantile(ratios, 0.25), quantile(ratios, 0.75), ratios.front(),
        ratios.back(), ratios.size(), ratios.size() < size_t(MIN_ROUNDS) ? " (too few for a spread)" : "",
        median(engine), median(bare), unit);
    // Flushed so each line appears as soon as it is measured, even when the output goes to a pipe
    // or file.
    std::fflush(stdout);
}

void printMedianOfMedians(const std::string& measure, const std::vector<std::vector<double>>& roundRatios,
    const std::vector<double>& engine, const std::vector<double>& bare, const char* unit)
{
    std::vector<double> medians;
    size_t pairs = 0;
    for (const std::vector<double>& ratios : roundRatios) {
        if (!ratios.empty()) {
            medians.push_back(median(ratios));
            // The printed pair count is that of the last non-empty round.
            pairs = ratios.size();
        }
    }
    if (medians.empty()) {
        std::printf("%s: no rounds\n", measure.c_str());
        return;
    }
    std::sort(medians.begin(), medians.end());
    std::printf("%s: engine/bare %.3f (median of round medians; quartiles %.3f-%.3f, range %.3f-%.3f over %zu "
                "rounds of %zu pairs)%s (median engine %.1f, bare %.1f %s)\n",
        measure.c_str(), quantile(medians, 0.5), quantile(medians, 0.25), quantile(medians, 0.75), medians.front(),
        medians.back(), medians.size(), pairs, medians.size() < size_t(MIN_ROUNDS) ? " (too few for a spread)" : "",
        median(engine), median(bare), unit);
    std::fflush(stdout);
}

int takeOption(std::vector<std::string>& arguments, const std::string& name, int defaultValue)
{
    int value = defaultValue;
    // An option needs a value after it, so a name in the last place is left in the arguments and
    // ignored.
    for (size_t i = 0; i + 1 < arguments.size();) {
        if (arguments[i] == name) {
            // A later occurrence overrides an earlier one; atoi gives 0 for text that is no
            // number, which the max raises to 1.
            value = std::max(1, std::atoi(arguments[i + 1].c_str()));
            // Both the name and its value are removed and i stays put, so the element that moved
            // into place i is checked next. Example: {"--rounds", "7", "x"} gives 7 and leaves
            // {"x"}.
            arguments.erase(arguments.begin() + long(i), arguments.begin() + long(i) + 2);
        } else {
            ++i;
        }
    }
    return value;
}

} // namespace tolva::bench
