// The shipped level's camera lift against the player's own hand: a raise by key or by a mouse axis
// bound to pitch in the player's controls file holds, the local view pauses the lift without
// losing the pitch it returns to, a lowering against the lift stops at the edge of sight without
// bobbing, and turning the camera round the windmill neither catches it on the post nor lifts it
// into the rotor, nor lets a blade hide the sphere in the drawn picture.
#include "LevelSweep.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace tolva::test {
namespace {

/// Behind the tall back block, where the camera at the start's offset does not see the sphere;
/// against the rim nearest the start, the camera outside the floor behind the rim; out in the
/// open beside the updraft.
const Vector3 BehindTheBackBlock(2, 1, -17);
const Vector3 AgainstTheNearRim(0, 1, 18);
const Vector3 InTheOpen(8, 1, -10);
/// The pitch the camera has at the start's offset.
const float StartPitch = -20.56f;
/// The back-left corner, beyond the windmill seen from the start.
const Vector3 BackLeftCorner(-17, 1, -17);
/// The rotor's hub: its blades turn in the plane z = Hub.z.
const Vector3 Hub(-12, 5.5f, -10.7f);

enum class Hand { DownKey, UpKey, MouseForward, MouseBack };

const char* handName(Hand hand)
{
    return hand == Hand::DownKey     ? "Down key"
        : hand == Hand::UpKey        ? "Up key"
        : hand == Hand::MouseForward ? "mouse forward"
                                     : "mouse back";
}

class LevelCameraTest : public LevelSweepTest {
protected:
    static bool isMouse(Hand hand) { return hand == Hand::MouseForward || hand == Hand::MouseBack; }

    /// A new engine whose player's controls file binds the mouse's forward and back motion to
    /// raising and lowering the camera (in place of the arrow keys), once a row needs it.
    void bindMouseToPitchFor(Hand hand)
    {
        if (!isMouse(hand) || mMouseBound) {
            return;
        }
        mMouseBound = true;
        typedef GameControlRegistry::Control Control;
        typedef GameControlRegistry::Command Command;
        GameControlRegistry& registry = *game().getControlRegistry();
        registry.bind(
            GameControlRegistry::Modifier(), Control(Control::TYPE_MOUSE_AXIS_Y, -1), Command("Down", "View"));
        registry.bind(GameControlRegistry::Modifier(), Control(Control::TYPE_MOUSE_AXIS_Y, 1), Command("Up", "View"));
        mEngine->shutdown();
        controlsConfig = readFile(mHome->dataFile("controls.cfg"));
        stop();
        SetUp();
    }

    /// One frame of the hand at work: a held key is pressed in the first frame, the mouse moves
    /// in every frame by its motion.
    void handFrame(Hand hand, int frame, int motion)
    {
        if (frame == 0 && (hand == Hand::DownKey || hand == Hand::UpKey)) {
            press({hand == Hand::DownKey ? OIS::KC_DOWN : OIS::KC_UP}, true);
        }
        if (isMouse(hand)) {
            OIS::MouseState state;
            state.Y.rel = hand == Hand::MouseForward ? -motion : motion;
            game().getControlRegistry()->mouseMoved(OIS::MouseEvent(nullptr, state));
        }
        mEngine->frame(FrameSeconds);
    }

    void releaseKeys() { press({OIS::KC_DOWN, OIS::KC_UP}, false); }

    /// The sphere at rest at the place, the camera risen by the level until it sees the sphere.
    float lifted(const Vector3& place)
    {
        rest(place);
        play(2.0);
        EXPECT_TRUE(sphereInSight()) << place;
        EXPECT_LT(camera().getPitch(), StartPitch - 10.0f) << "risen at " << place;
        return camera().getPitch();
    }

    /// The sphere put at rest in the open, as the console may put it (a following camera follows
    /// it in the next step), played for the seconds.
    void toTheOpen(double seconds)
    {
        sphere().setPosition(InTheOpen);
        sphere().getMovableBody()->setLinearVelocity(Vector3::ZERO);
        play(seconds);
    }

    bool mMouseBound = false;
};

/// The camera following the sphere, or pulled behind it ("Pull Camera" in engine.cfg).
class LevelCameraPullTest : public LevelCameraTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        extraConfig = std::string("[Game]\nPull Camera=") + (GetParam() ? "Yes" : "No") + "\n";
        LevelCameraTest::SetUp();
        ASSERT_EQ(GetParam(), camera().isPulled());
    }
};

INSTANTIATE_TEST_SUITE_P(PullCamera, LevelCameraPullTest, ::testing::Bool());

TEST_P(LevelCameraPullTest, ThePlayersRaiseOfALiftedCameraHoldsAndIsWhereItSinksBackTo)
{
    // Held for 2 s the key raises 12 degrees; the mouse moves 10 units a frame for 0.4 s, 20
    // degrees.
    const struct {
        Vector3 place;
        Hand hand;
        double seconds;
        float raise;
    } rows[] = {
        {BehindTheBackBlock, Hand::DownKey, 2.0, 12.0f},
        {AgainstTheNearRim, Hand::DownKey, 2.0, 12.0f},
        {BehindTheBackBlock, Hand::MouseForward, 0.4, 20.0f},
    };
    for (const auto& row : rows) {
        bindMouseToPitchFor(row.hand);
        std::ostringstream where;
        where << handName(row.hand) << " at " << row.place;
        const std::string name = where.str();
        const float before = lifted(row.place);
        for (int frame = 0; frame < framesOf(row.seconds); ++frame) {
            handFrame(row.hand, frame, 10);
        }
        releaseKeys();
        // What the camera's smoothing still holds of the raise.
        play(1.0);
        const float raised = camera().getPitch();
        EXPECT_LT(raised, before - row.raise + 2.0f) << name << ": the raise adds to the lift";
        play(1.2);
        EXPECT_NEAR(raised, camera().getPitch(), 0.5f) << name << ": the raise holds";
        if (GetParam()) {
            // A pulled camera stays where it stands when the sphere is put elsewhere: its pitch
            // there is where it stands, not the player's.
            continue;
        }
        toTheOpen(3.0);
        EXPECT_NEAR(raised, camera().getPitch(), 1.0f) << name << ": in the open, the pitch the player raised to";
        EXPECT_NEAR(StartOffset.length(), camera().getFocalDistance(), 0.1f) << name << ": at the player's distance";
    }
}

TEST_F(LevelCameraTest, TheLocalViewPausesTheLiftWithoutForgettingThePlayersPitch)
{
    const float before = lifted(BehindTheBackBlock);
    press({OIS::KC_L}, true);
    press({OIS::KC_L}, false);
    ASSERT_TRUE(camera().isLocal());
    play(1.0);
    EXPECT_FLOAT_EQ(before, camera().getPitch()) << "nothing moves while the player looks around";
    press({OIS::KC_L}, true);
    press({OIS::KC_L}, false);
    ASSERT_FALSE(camera().isLocal());
    toTheOpen(3.0);
    EXPECT_NEAR(StartPitch, camera().getPitch(), 1.0f) << "back at the player's pitch";
    EXPECT_NEAR(StartOffset.length(), camera().getFocalDistance(), 0.1f) << "at the player's distance";
}

TEST_P(LevelCameraPullTest, LoweringAgainstTheLiftStopsAtTheEdgeOfSightWithoutBobbing)
{
    for (const Hand hand : {Hand::UpKey, Hand::MouseBack}) {
        bindMouseToPitchFor(hand);
        const float edge = lifted(BehindTheBackBlock);
        float last = edge;
        float lastStep = 0.0f;
        int reversals = 0;
        float largestStep = 0.0f;
        for (int frame = 0; frame < framesOf(3.0); ++frame) {
            handFrame(hand, frame, 5);
            const float step = camera().getPitch() - last;
            last = camera().getPitch();
            reversals += std::fabs(step) > 0.05f && step * lastStep < 0.0f;
            lastStep = std::fabs(step) > 0.05f ? step : lastStep;
            largestStep = std::max(largestStep, std::fabs(step));
            ASSERT_TRUE(sphereInSight()) << handName(hand) << " at frame " << frame;
        }
        releaseKeys();
        play(1.0);
        EXPECT_EQ(0, reversals) << handName(hand);
        EXPECT_LE(largestStep, 1.0f) << handName(hand);
        EXPECT_NEAR(edge, camera().getPitch(), 1.0f) << handName(hand) << ": stopped at the edge of sight";
        EXPECT_TRUE(sphereInSight()) << handName(hand);
    }
}

TEST_P(LevelCameraPullTest, ALiftedCameraTurnedClearOfThePieceSinksBackToThePlayersPitch)
{
    // At rest behind the back block, the camera turned round to the right of it until it looks
    // past the block's end. The sphere stays where it is, so a pulled camera keeps its place too;
    // what the sphere's settling on the floor does to a pulled camera is no raise of the player's.
    rest(BehindTheBackBlock);
    const float before = camera().getPitch();
    play(2.0);
    ASSERT_LT(camera().getPitch(), before - 10.0f) << "risen over the back block";
    // 72 degrees round.
    press({OIS::KC_LEFT}, true);
    play(12.0);
    press({OIS::KC_LEFT}, false);
    play(3.0);
    EXPECT_LT(sphere().getPosition().distance(BehindTheBackBlock), 0.1f);
    EXPECT_TRUE(sphereInSight());
    EXPECT_NEAR(before, camera().getPitch(), 0.5f) << "back at the player's pitch";
}

TEST_F(LevelCameraTest, TurningRoundTheWindmillNeitherCatchesNorLiftsTheCameraNorLetsABladeHideTheSphere)
{
    // At three times the mouse sensitivity the camera turns 18 degrees a second: for 4 s from
    // several turns short of the windmill, toward it and past it, either way round (the sanitized
    // build, which draws slowly, from a fixed share of them, drawing a fixed share of the frames).
    stop();
    extraConfig = "[Game]\nMouse Sensitivity=3\n";
    SetUp();
    const float toHub = std::atan2(Hub.x - BackLeftCorner.x, Hub.z - BackLeftCorner.z);
    std::ostringstream faults;
    const float starts[] = {-40.0f, -25.0f, -10.0f, 10.0f, 25.0f, 40.0f};
    for (std::size_t index = 0; index < sizeof starts / sizeof starts[0]; index += PlaceStride) {
        const float start = starts[index];
        const float bearing = toHub + Ogre::Degree(start).valueRadians();
        rest(BackLeftCorner);
        camera().place(BackLeftCorner + Vector3(8 * std::sin(bearing), 3, 8 * std::cos(bearing)), Vector3::ZERO);
        play(0.2);
        const OIS::KeyCode key = start < 0.0f ? OIS::KC_LEFT : OIS::KC_RIGHT;
        press({key}, true);
        float turned = 0.0f;
        Vector3 lastEye = camera().getPosition() - sphere().getPosition();
        float hidden = 0.0f;
        float longest = 0.0f;
        for (int frame = 0; frame < framesOf(4.0); ++frame) {
            mEngine->frame(FrameSeconds);
            const Vector3 eye = camera().getPosition();
            const Vector3 offset = eye - sphere().getPosition();
            turned += std::fabs(
                std::atan2(lastEye.x * offset.z - lastEye.z * offset.x, lastEye.x * offset.x + lastEye.z * offset.z));
            lastEye = offset;
            hidden = sphereInSight() ? 0.0f : hidden + FrameSeconds;
            longest = std::max(longest, hidden);
            const float fromHub = Ogre::Vector2(eye.x - Hub.x, eye.y - Hub.y).length();
            if (fromHub > BladesReach + 1.0f || std::fabs(eye.z - Hub.z) > 2.0f) {
                continue;
            }
            if (std::fabs(camera().getPitch() - StartPitch) > 0.5f) {
                faults << "\n  from " << start << " degrees: lifted to " << camera().getPitch() << " at " << eye;
            }
            if (frame % (3 * PlaceStride) == 0) {
                const int pixels = spherePixels();
                if (pixels < 20) {
                    faults << "\n  from " << start << " degrees: " << pixels
                           << " pixels of the sphere drawn, camera at " << eye;
                }
            }
        }
        press({key}, false);
        if (Ogre::Radian(turned).valueDegrees() < 60.0f) {
            faults << "\n  from " << start << " degrees: turned " << Ogre::Radian(turned).valueDegrees()
                   << " degrees of 72, camera at " << camera().getPosition();
        }
        if (longest >= 2.0f) {
            faults << "\n  from " << start << " degrees: the sphere hidden " << longest << " s";
        }
    }
    EXPECT_EQ("", faults.str());
}

} // namespace
} // namespace tolva::test
