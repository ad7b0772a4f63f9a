// Destroying many boxes at once, resting on a floor against floating in the air: what a
// destruction visits of the frame's contact records and of the holders kept for it should grow
// with the box's own, so the resting boxes should go about as fast as the floating ones. A third
// kind rests on a compound floor that waits for each box, with a holder for the box and one for
// the floor's box meeting it.
//
// A run builds an engine world with the boxes on (or above) the floor, steps it until the resting
// boxes have recorded their contacts, and times the destruction of every box, in the order they
// were made, in the thread's CPU time (a busy machine's waits do not count). A round runs each
// kind once, the one that goes first changing from round to round, each on a world built anew; a
// round that is not counted comes first. A figure is the median over the rounds of the ratio of a
// kind to the floating boxes of the same round, with the quartiles and range of those ratios.
//
//     destruction_bench [--rounds N] [boxes]
//
// Without arguments: 7 rounds of 10,000 boxes.
#include "BenchHome.h"
#include "Rounds.h"
#include "core/Engine.h"
#include "core/GameBase.h"
#include "physics/CollisionListener.h"
#include "physics/CompoundPhysical.h"
#include "physics/MovableObject.h"
#include "physics/Physics.h"
#include "platform/OdeBoxGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class Kind { Floating, Resting, RestingOnWaitingCompound };

struct QuietListener : tolva::CollisionListener {
    void collision(tolva::PhysicalBase*, tolva::Contact*) override { }
};

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

/// Builds the world, steps it and destroys the boxes; the seconds the destruction took.
double run(char** argv, const tolva::EngineOptions& options, int count, Kind kind, size_t* contacts)
{
    tolva::Engine engine(1, argv, options);
    tolva::Physics* physics = engine.getPhysics();
    physics->setGravity(Ogre::Vector3(0, kind == Kind::Floating ? 0.0f : -9.81f, 0));
    const int side = int(std::ceil(std::sqrt(double(count))));
    const float half = 0.75f * float(side) + 1.0f;
    tolva::CompoundPhysical floor;
    tolva::ode::Geometry* under = physics->createBoxGeometry(Ogre::Vector3(2 * half, 1, 2 * half));
    floor.addGeometry(under);
    under->setPosition(Ogre::Vector3(0, -0.5f, 0));
    QuietListener listener;
    std::vector<std::unique_ptr<tolva::Connection<tolva::CollisionListener>>> connections;
    std::vector<std::unique_ptr<tolva::MovableObject>> boxes;
    const float height = kind == Kind::Floating ? 10.0f : 0.5f;
    for (int i = 0; i < count; ++i) {
        boxes.push_back(
            std::make_unique<tolva::MovableObject>(physics->createBoxGeometry(Ogre::Vector3(1, 1, 1)), 1.0f));
        boxes.back()->setPosition(
            Ogre::Vector3(1.5f * float(i % side) - half + 1.0f, height, 1.5f * float(i / side) - half + 1.0f));
        if (kind == Kind::RestingOnWaitingCompound) {
            connections.emplace_back(floor.eventPhysicalCollision(boxes.back().get()).connect(&listener));
            connections.emplace_back(
                floor.eventGeometryPhysicalCollision(under, boxes.back().get()).connect(&listener));
        }
    }
    for (int frame = 0; frame < 3; ++frame) {
        engine.frame(0.01f);
    }
    *contacts = physics->getContactCount();
    const double start = threadSeconds();
    boxes.clear();
    return threadSeconds() - start;
}

/// The quantile of sorted values, between neighbours as needed.
double quantile(const std::vector<double>& sorted, double fraction)
{
    const double place = fraction * double(sorted.size() - 1);
    const size_t below = size_t(place);
    const size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (place - double(below));
}

void printAgainstFloating(
    const std::string& what, const std::vector<double>& times, const std::vector<double>& floating, size_t contacts)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < times.size() && i < floating.size(); ++i) {
        ratios.push_back(times[i] / floating[i]);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%s/floating: median %.3f, quartiles %.3f-%.3f, range %.3f-%.3f over %zu rounds (median %.1f ms "
                "against %.1f ms; %zu contact records)\n",
        what.c_str(), quantile(ratios, 0.5), quantile(ratios, 0.25), quantile(ratios, 0.75), ratios.front(),
        ratios.back(), ratios.size(), 1000.0 * tolva::bench::median(times), 1000.0 * tolva::bench::median(floating),
        contacts);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const tolva::bench::BenchHome home;
    tolva::EngineOptions options;
    options.graphics = options.audio = options.input = options.time = options.scripting = false;
    options.gui = options.console = options.gravityManager = false;
    options.physics = true;
    options.createGame = [] { return new tolva::GameBase(); };
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const int rounds = tolva::bench::takeOption(arguments, "--rounds", 7);
    int count = 10000;
    if (arguments.size() > 1 || (arguments.size() == 1 && std::atoi(arguments[0].c_str()) <= 0)) {
        std::fprintf(stderr, "usage: %s [--rounds N] [boxes]\n", argv[0]);
        return 2;
    }
    if (arguments.size() == 1) {
        count = std::atoi(arguments[0].c_str());
    }
    std::printf("destruction_bench: destroying %d boxes, %d rounds after 1 uncounted\n", count, rounds);
    size_t contacts[3] = {0, 0, 0};
    std::vector<std::function<double()>> runs;
    for (const Kind kind : {Kind::Floating, Kind::Resting, Kind::RestingOnWaitingCompound}) {
        runs.push_back([&, kind] { return run(argv, options, count, kind, &contacts[int(kind)]); });
    }
    const std::vector<std::vector<double>> times = tolva::bench::rotateRounds(rounds, runs, 1);
    const std::string boxes = std::to_string(count) + " boxes";
    printAgainstFloating("destroying " + boxes + ", resting", times[1], times[0], contacts[1]);
    printAgainstFloating(
        "destroying " + boxes + ", resting on a compound that waits for each", times[2], times[0], contacts[2]);
    return 0;
}
