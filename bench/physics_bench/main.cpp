// Spheres dropped into a static box, stepped through the engine's physics module and through
// bare ODE calls (BareOdeWorld); both build the same world from the same float values. A second
// engine world puts a listener on every sphere for its collisions with the floor, so that most
// contacts are dispatched through listener holders.
//
// The figure is made to hold from run to run. A session builds a bare world and an engine world
// side by side and steps them in blocks that take turns (pairedBlockRatios), each world with its
// own stream of ODE's random numbers, so that block k of both simulates the same contacts and the
// two blocks of a pair lie a fraction of a second apart: a clock or a load that changes meanwhile
// weighs on both. A round is one session without listeners and one with them, in an order that
// changes from round to round, each on worlds built anew (so the heap's layout varies as between
// runs). A shorter round that is not counted comes first (none for a single round). Each measure is
// the median over the rounds of each round's median pair ratio. Then the allocations per step of
// each side's last block (on both sides: ODE itself allocates inside its steps), the pages that the
// spheres' ODE bodies and geometries lie on, and the cost of the guard every pair test of the
// engine passes (ode::collidePair) against a direct dCollide on pairs that never fail. The process
// stays on one core, so both sides run on the same one: the core it starts on, the one given with
// --cpu, or any with --cpu any.
//
//     physics_bench [--rounds N] [--steps N] [--block N] [--cpu N|any] [--without-listeners] [bodies ...]
//
// Without arguments: 7 rounds (after one uncounted of a quarter of the steps) of 300 steps a side
// in blocks of 10, at 1,000 and at 3,000 bodies. For an instruction or cache-miss count under
// valgrind, one round of fewer steps at one size, e.g. `--rounds 1 --steps 200 --without-listeners
// 1000`: the inclusive counts of tolva::Physics::frame and tolva::bench::BareOdeWorld::step are the
// two sides (with listeners, Physics::frame counts both engine worlds).
#include "AllocationCounter.h"
#include "BareOdeWorld.h"
#include "BenchHome.h"
#include "Rounds.h"
#include "core/Engine.h"
#include "core/GameBase.h"
#include "physics/CollisionListener.h"
#include "physics/MovableObject.h"
#include "physics/Physics.h"
#include "physics/SinglePhysical.h"
#include "platform/OdeBody.h"
#include "platform/OdeBoxGeometry.h"
#include "platform/OdeLibrary.h"
#include "platform/OdeSphereGeometry.h"

#include <ode/ode.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

int gSteps = 300;
int gBlock = 10;
const float STEP = 0.01f;
const float HALF = 15.0f; // half the inner width of the box

struct Placement {
    float x, y, z;
};

std::vector<Placement> spherePlacements(int count)
{
    std::vector<Placement> result;
    for (int i = 0; i < count; ++i) {
        const int layer = i / 400, row = (i / 20) % 20, column = i % 20;
        // A slight stagger so the layers don't balance on each other's tops.
        result.push_back({-11.4f + column * 1.2f + 0.1f * (layer % 2), 1.0f + layer * 1.2f,
            -11.4f + row * 1.2f + 0.1f * (layer % 2)});
    }
    return result;
}

struct Wall {
    float x, y, z, sx, sy, sz;
};

const Wall WALLS[] = {
    {0, -0.5f, 0, 2 * HALF + 2, 1, 2 * HALF + 2},
    {-HALF - 0.5f, 10, 0, 1, 20, 2 * HALF},
    {HALF + 0.5f, 10, 0, 1, 20, 2 * HALF},
    {0, 10, -HALF - 0.5f, 2 * HALF, 20, 1},
    {0, 10, HALF + 0.5f, 2 * HALF, 20, 1},
};

// Counts the collisions it hears of.
struct CountingListener : tolva::CollisionListener {
    unsigned long calls = 0;
    void collision(tolva::PhysicalBase*, tolva::Contact*) override { ++calls; }
};

/// The 4 KiB pages the ODE bodies and geometries of the spheres start on: the memory every step
/// walks, however large the objects around them.
size_t pagesOf(const std::vector<dBodyID>& bodies)
{
    std::set<uintptr_t> pages;
    for (const dBodyID body : bodies) {
        pages.insert(reinterpret_cast<uintptr_t>(body) / 4096);
        for (dGeomID geometry = dBodyGetFirstGeom(body); geometry; geometry = dBodyGetNextGeom(geometry)) {
            pages.insert(reinterpret_cast<uintptr_t>(geometry) / 4096);
        }
    }
    return pages.size();
}

/// The spheres in the box, made through the engine.
struct EngineScene {
    EngineScene(char** argv, const tolva::EngineOptions& options, int count, bool listening)
        : engine(1, argv, options)
        , physics(engine.getPhysics())
    {
        physics->setGravity(Ogre::Vector3(0, -9.81f, 0));
        for (const Wall& w : WALLS) {
            walls.push_back(
                std::make_unique<tolva::SinglePhysical>(physics->createBoxGeometry(Ogre::Vector3(w.sx, w.sy, w.sz))));
            walls.back()->setPosition(Ogre::Vector3(w.x, w.y, w.z));
            walls.back()->setCollisionCategory(tolva::PhysicalBase::COLL_FIXED);
        }
        for (const Placement& p : spherePlacements(count)) {
            spheres.push_back(std::make_unique<tolva::MovableObject>(physics->createSphereGeometry(0.5f), 1.0f));
            spheres.back()->setPosition(Ogre::Vector3(p.x, p.y, p.z));
        }
        if (listening) {
            for (auto& sphere : spheres) {
                connections.emplace_back(sphere->eventPhysicalCollision(walls.front().get()).connect(&listener));
            }
        }
    }

    size_t pages() const
    {
        std::vector<dBodyID> bodies;
        for (const auto& sphere : spheres) {
            bodies.push_back(sphere->getBody()->getBodyID());
        }
        return pagesOf(bodies);
    }

    tolva::Engine engine;
    tolva::Physics* physics;
    std::vector<std::unique_ptr<tolva::SinglePhysical>> walls;
    std::vector<std::unique_ptr<tolva::MovableObject>> spheres;
    CountingListener listener;
    std::vector<std::unique_ptr<tolva::Connection<tolva::CollisionListener>>> connections;
};

/// The same spheres in the same box, made by direct ODE calls.
struct BareScene {
    explicit BareScene(int count)
        : world(-9.81f)
    {
        for (const Wall& w : WALLS) {
            world.addBox(w.x, w.y, w.z, w.sx, w.sy, w.sz, tolva::PhysicalBase::COLL_FIXED);
        }
        // A movable's categories and partners in the engine: movable; fixed, movable and sphere.
        for (const Placement& p : spherePlacements(count)) {
            bodies.push_back(world.addSphere(p.x, p.y, p.z, tolva::PhysicalBase::COLL_MOVABLE, 19));
        }
    }

    tolva::bench::BareOdeWorld world;
    std::vector<dBodyID> bodies;
};

/// One side of a session: blocks of its steps, timed. ODE's random numbers (the order in which
/// a quick step takes the constraints) come from one stream for the process: each side keeps
/// where its own stream stands, so both sides simulate the same contacts.
struct Side {
    explicit Side(std::function<void()> step)
        : step(std::move(step))
    {
    }

    /// Runs the next block; the time of one of its steps in microseconds.
    double block()
    {
        dRandSetSeed(seed);
        const unsigned long long allocations = tolva::bench::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < gBlock; ++i) {
            step();
        }
        const auto end = std::chrono::steady_clock::now();
        allocationsPerStep = double(tolva::bench::allocationCount() - allocations) / gBlock;
        seed = dRandGetSeed();
        const double time = std::chrono::duration<double, std::micro>(end - start).count() / gBlock;
        times.push_back(time);
        return time;
    }

    std::function<void()> step;
    unsigned long seed = 0;
    std::vector<double> times;
    /// Over the last block: the scene has settled into steady contact by then.
    double allocationsPerStep = 0;
};

/// What one measure gathers over its counted rounds.
struct Measure {
    std::vector<std::vector<double>> roundRatios;
    std::vector<double> engineTimes, bareTimes;
    double engineAllocations = 0, bareAllocations = 0, listenerCallsPerStep = 0;
    size_t enginePages = 0, barePages = 0, pairTests = 0;
};

/// A bare and an engine world built side by side and stepped in turns.
/// Without a measure, a warm-up: a quarter of the steps.
void runSession(char** argv, const tolva::EngineOptions& options, int count, bool listening, Measure* measure)
{
    const int steps = measure ? gSteps : std::max(gBlock, gSteps / 4);
    BareScene bare(count);
    EngineScene engine(argv, options, count, listening);
    Side bareSide([&bare] { bare.world.step(STEP); });
    Side engineSide([&engine] { engine.physics->frame(STEP); });
    const std::vector<double> ratios = tolva::bench::pairedBlockRatios(
        std::max(1, steps / gBlock), [&] { return bareSide.block(); }, [&] { return engineSide.block(); });
    if (!measure) {
        return;
    }
    measure->roundRatios.push_back(ratios);
    measure->engineTimes.insert(measure->engineTimes.end(), engineSide.times.begin(), engineSide.times.end());
    measure->bareTimes.insert(measure->bareTimes.end(), bareSide.times.begin(), bareSide.times.end());
    measure->engineAllocations = engineSide.allocationsPerStep;
    measure->bareAllocations = bareSide.allocationsPerStep;
    measure->listenerCallsPerStep = double(engine.listener.calls) / double(engineSide.times.size() * gBlock);
    measure->enginePages = engine.pages();
    measure->barePages = pagesOf(bare.bodies);
    measure->pairTests = bare.world.countPairTests();
}

/// Pairs of geometries of every kind the engine's worlds hold, each pair touching so that the test
/// finds contacts and none of ODE's checks fails.
class TouchingPairs {
public:
    TouchingPairs()
    {
        const auto sphere = [] { return dCreateSphere(nullptr, 0.5); };
        const auto box = [] { return dCreateBox(nullptr, 1.0, 1.0, 1.0); };
        const auto capsule = [] { return dCreateCapsule(nullptr, 0.4, 1.0); };
        const auto cylinder = [] { return dCreateCylinder(nullptr, 0.4, 1.0); };
        const std::function<dGeomID()> kinds[][2]
            = {{sphere, sphere}, {sphere, box}, {box, box}, {capsule, box}, {cylinder, sphere}, {capsule, sphere}};
        for (int i = 0; i < 600; ++i) {
            const auto& kind = kinds[i % (sizeof kinds / sizeof kinds[0])];
            const dGeomID first = kind[0](), second = kind[1]();
            const double x = 3.0 * i;
            dGeomSetPosition(first, x, 0, 0);
            dGeomSetPosition(second, x + 0.1 * (i % 5), 0.8, 0.05 * (i % 3));
            mPairs.emplace_back(first, second);
        }
    }

    ~TouchingPairs()
    {
        for (const auto& pair : mPairs) {
            dGeomDestroy(pair.first);
            dGeomDestroy(pair.second);
        }
    }

    size_t size() const { return mPairs.size(); }

    /// Tests every pair `passes` times; the nanoseconds a pair test takes.
    template <typename Test>
    double time(int passes, Test test, size_t* contacts) const
    {
        dContact raw[8];
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < passes; ++pass) {
            for (const auto& pair : mPairs) {
                *contacts += size_t(test(pair.first, pair.second, 8, &raw[0].geom, int(sizeof(dContact))));
            }
        }
        const auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano>(end - start).count() / double(passes * mPairs.size());
    }

private:
    std::vector<std::pair<dGeomID, dGeomID>> mPairs;
};

/// The guard every pair test of the engine passes, against a direct dCollide; and dCollide against
/// itself, which shows how small a difference the method tells from none. The guard's cost is
/// then set against a settled step of the largest world (its pair tests and its median time).
void timePairGuard(int rounds, int warmUpRounds, const Measure& largest, int bodies)
{
    tolva::ode::initialiseLibrary();
    const TouchingPairs pairs;
    typedef int (*PairTest)(dGeomID, dGeomID, int, dContactGeom*, int);
    double guardCost = 0;
    for (const PairTest test : {PairTest(tolva::ode::collidePair), PairTest(dCollide)}) {
        const bool guard = test != PairTest(dCollide);
        Measure measure;
        size_t testedContacts = 0, directContacts = 0;
        for (int round = -warmUpRounds; round < rounds; ++round) {
            std::vector<double> tested, direct;
            const std::vector<double> ratios = tolva::bench::pairedBlockRatios(
                50,
                [&] {
                    direct.push_back(pairs.time(20, dCollide, &directContacts));
                    return direct.back();
                },
                [&] {
                    tested.push_back(pairs.time(20, test, &testedContacts));
                    return tested.back();
                });
            if (round >= 0) {
                measure.roundRatios.push_back(ratios);
                measure.engineTimes.insert(measure.engineTimes.end(), tested.begin(), tested.end());
                measure.bareTimes.insert(measure.bareTimes.end(), direct.begin(), direct.end());
            }
        }
        const std::string what = guard ? "ode::collidePair against dCollide" : "dCollide against itself";
        tolva::bench::printMedianOfMedians(
            "pair test, " + what + ", " + std::to_string(pairs.size()) + " pairs that never fail", measure.roundRatios,
            measure.engineTimes, measure.bareTimes, "ns/pair");
        if (testedContacts != directContacts) {
            std::printf("  the tests found %zu contacts, the direct ones %zu\n", testedContacts, directContacts);
        }
        if (guard) {
            guardCost = tolva::bench::median(measure.engineTimes) - tolva::bench::median(measure.bareTimes);
        }
    }
    const double step = tolva::bench::median(largest.bareTimes);
    if (step > 0) {
        const double guardMicroseconds = guardCost * double(largest.pairTests) / 1000.0;
        std::printf("  a settled step of %d bodies tests %zu pairs: the guard adds %.1f us to a bare step of %.1f us "
                    "(%.2f%%)\n",
            bodies, largest.pairTests, guardMicroseconds, step, 100.0 * guardMicroseconds / step);
    }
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
    gSteps = tolva::bench::takeOption(arguments, "--steps", gSteps);
    gBlock = std::min(gSteps, tolva::bench::takeOption(arguments, "--block", gBlock));
    bool withListeners = true;
    bool pinned = true;
    int cpu = -1;
    std::vector<int> counts;
    bool usage = false;
    for (size_t i = 0; i < arguments.size() && !usage; ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--without-listeners") {
            withListeners = false;
        } else if (argument == "--cpu" && i + 1 < arguments.size()) {
            const std::string& core = arguments[++i];
            pinned = core != "any";
            cpu = pinned ? std::atoi(core.c_str()) : -1;
            usage = pinned && (core.empty() || core.find_first_not_of("0123456789") != std::string::npos);
        } else if (std::atoi(argument.c_str()) > 0) {
            counts.push_back(std::atoi(argument.c_str()));
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::fprintf(stderr,
            "usage: %s [--rounds N] [--steps N] [--block N] [--cpu N|any] [--without-listeners] [bodies ...]\n",
            argv[0]);
        return 2;
    }
    if (counts.empty()) {
        counts = {1000, 3000};
    }
    const int core = pinned ? tolva::bench::pinToCore(cpu) : -1;
    if (pinned && core < 0) {
        std::fprintf(stderr, "physics_bench: could not keep the process on one core; it runs on any\n");
    }
    // One round is an instruction count under valgrind: each run once.
    const int warmUpRounds = rounds > 1 ? 1 : 0;
    const std::string where = core >= 0 ? "on core " + std::to_string(core) : "on any core";
    std::printf("physics_bench: %d steps of %.2f s a side in blocks of %d, %d rounds after %d uncounted, %s\n",
        gBlock * std::max(1, gSteps / gBlock), STEP, gBlock, rounds, warmUpRounds, where.c_str());
    Measure largest;
    for (int count : counts) {
        Measure plain, listening;
        for (int round = -warmUpRounds; round < rounds; ++round) {
            const bool counted = round >= 0;
            const bool listeningFirst = withListeners && round % 2 != 0;
            if (listeningFirst) {
                runSession(argv, options, count, true, counted ? &listening : nullptr);
            }
            runSession(argv, options, count, false, counted ? &plain : nullptr);
            if (withListeners && !listeningFirst) {
                runSession(argv, options, count, true, counted ? &listening : nullptr);
            }
        }
        const std::string bodies = std::to_string(count) + " bodies";
        tolva::bench::printMedianOfMedians(
            "physics step, " + bodies, plain.roundRatios, plain.engineTimes, plain.bareTimes, "us/step");
        if (withListeners) {
            tolva::bench::printMedianOfMedians("physics step, " + bodies + ", a listener on every sphere",
                listening.roundRatios, listening.engineTimes, listening.bareTimes, "us/step");
        }
        std::printf("  allocations per settled step: engine %.2f, bare ODE %.2f", plain.engineAllocations,
            plain.bareAllocations);
        if (withListeners) {
            std::printf(", engine with listeners %.2f (listener calls per step %.1f)", listening.engineAllocations,
                listening.listenerCallsPerStep);
        }
        std::printf("\n");
        std::printf("  pages holding the spheres' ODE bodies and geometries: engine %zu, bare ODE %zu\n",
            plain.enginePages, plain.barePages);
        if (count == *std::max_element(counts.begin(), counts.end())) {
            largest = plain;
        }
    }
    timePairGuard(rounds, warmUpRounds, largest, *std::max_element(counts.begin(), counts.end()));
    return 0;
}
