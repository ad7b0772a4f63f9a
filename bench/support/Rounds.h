// Rounds of a benchmark that times the engine against the bare library it wraps: the runs take
// turns at going first from round to round, so that a machine that gets busier or quieter
// meanwhile weighs on all of them alike, and each measure is summed up as the median of the
// per-round engine/bare ratios with their spread, which shows whether a difference is bigger than
// the noise.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tolva::bench {

/// Fewer rounds than this give no useful spread.
constexpr int MIN_ROUNDS = 5;

/// Runs every run once per round; round r starts with run r mod the number of runs. The warm-up
/// rounds come first and are not counted: the first runs of a process pay for growing its heap
/// and for bringing its code and the processor's clock up to speed.
/// @return the times, by run and then by round
std::vector<std::vector<double>> rotateRounds(
    int rounds, const std::vector<std::function<double()>>& runs, int warmUpRounds = 0);

/// Times two runs that do the same work each in its own state (two worlds stepped alike), in
/// blocks that take turns: block k of one, then block k of the other, the one that goes first
/// changing from pair to pair. A pair lies within a fraction of a second, so a clock or a load
/// that changes meanwhile weighs on both halves alike, and each pair covers the same part of the
/// work on both sides.
/// @param blocks the number of pairs
/// @param bare runs the bare side's next block and returns its time
/// @param engine the same for the engine's side
/// @return the ratio engine/bare of each pair
std::vector<double> pairedBlockRatios(
    int blocks, const std::function<double()>& bare, const std::function<double()>& engine);

/// Keeps the process on one processor core, so that the runs neither move between cores (and
/// lose what they had in the core's caches) nor land on cores that differ from each other.
/// @param cpu the core, or -1 for the one the process is on now
/// @return the core, or -1 when the process could not be pinned
int pinToCore(int cpu = -1);

/// The median of the values (the mean of the middle two for an even count); 0 for none.
double median(std::vector<double> values);

/// Prints one line: the median of the per-round ratios engine/bare, their quartiles and range,
/// the number of rounds, and the median times of both sides in the given unit.
void printRatio(
    const std::string& measure, const std::vector<double>& engine, const std::vector<double>& bare, const char* unit);

/// Prints one line for rounds of paired blocks (pairedBlockRatios): the median over the rounds of
/// each round's median pair ratio, the quartiles and range of those round medians, the number of
/// rounds and of pairs in each, and the median times of both sides in the given unit.
void printMedianOfMedians(const std::string& measure, const std::vector<std::vector<double>>& roundRatios,
    const std::vector<double>& engine, const std::vector<double>& bare, const char* unit);

/// Reads a whole-number option ("--rounds N") from the arguments and takes it out of them.
/// @return N (at least 1), or the default when the option is not given
int takeOption(std::vector<std::string>& arguments, const std::string& name, int defaultValue);

} // namespace tolva::bench
