// The shipped level swept over its whole floor rather than along routes: every roll key held from
// resting places spread over the floor keeps the sphere on it; a sphere left at rest anywhere comes
// into the camera's line of sight within 2 s; the camera zooms far out and never sinks below the
// rim outside the floor. The sweeps step the game at a fixed frame without drawing; a few places
// are drawn to check that the line of sight is what the player sees. The sanitized build sweeps a
// fixed third of the places.
#include "LevelSweep.h"

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace tolva::test {
namespace {

using Ogre::Vector3;

class LevelContainmentTest : public LevelSweepTest, public ::testing::WithParamInterface<Vector3> { };

TEST_P(LevelContainmentTest, NoRollKeyHeldForFifteenSecondsTakesTheSphereOffTheFloor)
{
    EXPECT_EQ("", sweepKeys(GetParam()));
}

// The start, the four corners, behind the tall back block, in the magnetic field, beside the ramp,
// by the windmill, before the block to the left, behind the windmill's post, in line with the post
// beside the block to the left (at full speed into it), behind the plate to the right (W+A rolls
// into the updraft's edge, which flings the sphere over the back block toward the rim) and a few
// units to the right of the post, where A rolls it at the post with nothing else in its way.
const Vector3 RestingPlaces[] = {Start, Vector3(-17, 1, 17), Vector3(17, 1, 17), Vector3(-17, 1, -17),
    Vector3(17, 1, -17), Vector3(2, 1, -17), Vector3(-10, 1, -7), Vector3(14, 1, 4), Vector3(-9, 1, -13),
    Vector3(-6, 1, 2), Vector3(-12, 1, -15), Vector3(-11.5f, 1, 0.5f), Vector3(8.5f, 1, 12.5f),
    Vector3(-7, 1, -11)};

std::vector<Vector3> sweptPlaces()
{
    std::vector<Vector3> places;
    for (std::size_t i = 0; i < sizeof RestingPlaces / sizeof RestingPlaces[0]; i += PlaceStride) {
        places.push_back(RestingPlaces[i]);
    }
    return places;
}

INSTANTIATE_TEST_SUITE_P(RestingPlaces, LevelContainmentTest, ::testing::ValuesIn(sweptPlaces()));

TEST_F(LevelSweepTest, ASphereThatFallsIsPutBackWithTheCameraBehindItAsAtTheStart)
{
    // The camera taken far out and turned first, as a player might have left it.
    press({OIS::KC_PGDOWN, OIS::KC_LEFT}, true);
    play(2.0);
    press({OIS::KC_PGDOWN, OIS::KC_LEFT}, false);
    ASSERT_GT(camera().getFocalDistance(), 12.0f);
    sphere().setPosition(Vector3(25, -40, 0));
    play(1.0);
    EXPECT_LT(Start.distance(sphere().getPosition()), 0.1f) << "put back at the start";
    EXPECT_NEAR(StartOffset.length(), camera().getFocalDistance(), 0.5f);
    EXPECT_NEAR(-20.56f, camera().getPitch(), 2.0f);
    EXPECT_NEAR(Start.z + StartOffset.z, camera().getPosition().z, 0.5f) << "behind the sphere";
}

TEST_F(LevelSweepTest, ASphereAtRestAnywhereOnTheFloorComesIntoSightWithinTwoSeconds)
{
    std::ostringstream hidden;
    std::ostringstream skipped;
    int swept = 0;
    for (bool gateOpen : {false, true}) {
        if (gateOpen) {
            openGate();
        }
        int index = 0;
        for (int z = -18; z <= 18; z += 2) {
            for (int x = -18; x <= 18; x += 2) {
                const Vector3 place(static_cast<float>(x), 1.0f, static_cast<float>(z));
                if (index++ % PlaceStride != 0) {
                    continue;
                }
                if (insideAPiece(place)) {
                    skipped << " " << place;
                    continue;
                }
                ++swept;
                const float seconds = secondsUntilInSight(place);
                if (seconds < 0.0f) {
                    hidden << "\n  " << place << (gateOpen ? " (gate open)" : " (gate closed)") << ": sphere "
                           << sphere().getPosition() << ", camera " << camera().getPosition();
                }
            }
        }
    }
    std::cout << "Places inside the level's pieces, skipped:" << skipped.str() << "\n";
    EXPECT_GT(swept, 2 * 361 * 3 / 4 / PlaceStride) << "most of the floor is swept";
    EXPECT_EQ("", hidden.str());
}

TEST_F(LevelSweepTest, TheDrawnPictureShowsTheSphereWhereTheLineOfSightReachesIt)
{
    mEngine->getGraphics()->getWindow()->setActive(true);
    // At the start; against the front rim, the camera outside the floor; behind the tall back block,
    // hidden at first; behind the block to the left. Where the line of sight reaches the sphere's
    // centre the picture shows it; where it is cut, the sphere may still show in part.
    const struct {
        Vector3 place;
        bool hiddenAtFirst;
    } rows[] = {{Start, false}, {Vector3(0, 1, 18), false}, {Vector3(2, 1, -17), true}, {Vector3(-6, 1, -4), false}};
    for (const auto& row : rows) {
        rest(row.place);
        mEngine->frame(FrameSeconds);
        const bool seenFirst = sphereInSight();
        const int pixelsFirst = spherePixels();
        if (seenFirst) {
            EXPECT_GE(pixelsFirst, 20) << row.place << " at first";
        }
        if (row.hiddenAtFirst) {
            EXPECT_FALSE(seenFirst) << row.place;
            EXPECT_LT(pixelsFirst, 20) << row.place << " at first";
        }
        play(2.0);
        ASSERT_TRUE(sphereInSight()) << row.place;
        EXPECT_GE(spherePixels(), 20) << row.place << " after 2 s";
    }
}

TEST_F(LevelSweepTest, TheCameraRisenOverAPieceSinksBackOnceTheSphereIsInTheOpen)
{
    rest(Vector3(2, 1, -17));
    const float pitch = camera().getPitch();
    play(2.0);
    ASSERT_TRUE(sphereInSight());
    ASSERT_LT(camera().getPitch(), pitch - 10.0f) << "risen over the back block";
    // Out in the open beside the updraft, at rest.
    sphere().setPosition(Vector3(8, 1, -10));
    play(3.0);
    EXPECT_NEAR(pitch, camera().getPitch(), 1.0f);
    EXPECT_TRUE(sphereInSight());
}

TEST_F(LevelSweepTest, BehindTheBackBlockTheSphereIsNeverHiddenForLongWhileTheCameraTurnsAndSinks)
{
    // At three times the mouse sensitivity, with the camera following the sphere and pulled behind
    // it: the camera swung round, lowered, the sphere rolled on along the back rim, the camera
    // swung back.
    for (const char* pulled : {"No", "Yes"}) {
        stop();
        extraConfig = std::string("[Game]\nMouse Sensitivity=3\nPull Camera=") + pulled + "\n";
        SetUp();
        ASSERT_EQ(std::string(pulled) == "Yes", camera().isPulled());
        rest(Vector3(5, 1, -18));
        const std::vector<std::pair<std::vector<OIS::KeyCode>, double>> holds
            = {{{OIS::KC_RIGHT}, 5.0}, {{OIS::KC_UP}, 1.2}, {{OIS::KC_W}, 2.5}, {{OIS::KC_LEFT}, 4.0}, {{}, 3.0}};
        float hidden = 0.0f;
        float longest = 0.0f;
        for (const auto& hold : holds) {
            press(hold.first, true);
            for (int frame = 0; frame < framesOf(hold.second); ++frame) {
                mEngine->frame(FrameSeconds);
                hidden = sphereInSight() ? 0.0f : hidden + FrameSeconds;
                longest = std::max(longest, hidden);
            }
            press(hold.first, false);
        }
        EXPECT_LT(longest, 2.0f) << "seconds hidden at a stretch, Pull Camera=" << pulled;
    }
}

TEST_F(LevelSweepTest, PageDownTakesTheCameraFarOutWithTheSphereInSight)
{
    play(0.5);
    press({OIS::KC_PGDOWN}, true);
    play(5.0);
    press({OIS::KC_PGDOWN}, false);
    EXPECT_GE(camera().getFocalDistance(), 30.0f);
    EXPECT_TRUE(sphereInSight()) << "camera " << camera().getPosition();
}

TEST_F(LevelSweepTest, TheCameraNeverStandsBelowTheRimsTopOutsideTheFloor)
{
    // Against each rim, the camera brought close and lowered, then turned and taken out again.
    std::ostringstream low;
    for (const Vector3& place : {Vector3(0, 1, 18), Vector3(18, 1, 0), Vector3(-18, 1, -10), Vector3(5, 1, -18)}) {
        rest(place);
        // The camera outside the rim nearest the sphere.
        const Vector3 outward(place.x > 17 ? 1.0f : place.x < -17 ? -1.0f : 0.0f, 0.0f,
            place.z > 17 ? 1.0f : place.z < -17 ? -1.0f : 0.0f);
        camera().place(place + outward * 8 + Vector3(0, 3, 0), Vector3::ZERO);
        const std::vector<std::pair<std::vector<OIS::KeyCode>, double>> holds
            = {{{OIS::KC_PGUP, OIS::KC_UP}, 3.0}, {{OIS::KC_UP}, 2.0}, {{OIS::KC_LEFT}, 1.5}, {{OIS::KC_PGDOWN}, 1.5},
                {{OIS::KC_RIGHT, OIS::KC_UP}, 3.0}};
        float lowest = 1e9f;
        Vector3 where;
        for (const auto& hold : holds) {
            press(hold.first, true);
            for (int frame = 0; frame < framesOf(hold.second); ++frame) {
                mEngine->frame(FrameSeconds);
                const Vector3 eye = camera().getPosition();
                if (std::max(std::fabs(eye.x), std::fabs(eye.z)) > FloorEdge && eye.y < lowest) {
                    lowest = eye.y;
                    where = eye;
                }
            }
            press(hold.first, false);
        }
        EXPECT_LT(lowest, 1e9f) << "the camera went outside the floor from " << place;
        if (lowest < RimTop) {
            low << "\n  from " << place << ": camera at " << where;
        }
    }
    // The camera put level with the sphere or below it, just past the floor's edge, as a turn or a
    // zoom would bring it there: the next frames show it over the rim.
    for (const Vector3& outward : {Vector3::UNIT_Z, Vector3::UNIT_X, Vector3::NEGATIVE_UNIT_X, Vector3::NEGATIVE_UNIT_Z}) {
        for (const float below : {0.0f, 1.0f}) {
            const Vector3 place = outward * 17.2f + Vector3(0, 1, 0);
            rest(place);
            camera().place(place + outward * 4 - Vector3(0, below, 0), Vector3::ZERO);
            for (int frame = 0; frame < 25; ++frame) {
                mEngine->frame(FrameSeconds);
                const Vector3 eye = camera().getPosition();
                if (std::max(std::fabs(eye.x), std::fabs(eye.z)) > FloorEdge && eye.y < RimTop) {
                    low << "\n  placed " << below << " below the sphere at " << place << ": camera at " << eye;
                    break;
                }
            }
        }
    }
    EXPECT_EQ("", low.str());
}

} // namespace
} // namespace tolva::test
