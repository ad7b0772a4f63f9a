// The shipped level played along routes a player can take with the keys alone (xdotool, in a child
// process under an X server of its own), then left alone: the sphere stays in the picture. The game
// is framed at a fixed step and a held key lasts a number of frames, so a busy machine plays the
// same route, only later; the window draws only the frames the test looks at. The level's display
// (goal and key lines) is left out: the sphere counts where the display would not cover it.
#include <gtest/gtest.h>

#include <OgreControllerManager.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GameFixture.h"
#include "LevelPicture.h"
#include "input/Input.h"
#include "tests/input/ChildProcess.h"

namespace tolva::test {
namespace {

const char* const ChildVariable = "TOLVA_LEVEL_ROUTE_CHILD";
const float FrameSeconds = 0.02f;
/// The player's picture is what lies between the goal line and the key line of the level's display.
const int DisplayBand = 38;

struct Key {
    const char* name; ///< as xdotool names it
    OIS::KeyCode code;
};

struct Hold {
    std::vector<Key> keys;
    double seconds;
};

struct Route {
    const char* sensitivity; ///< "Mouse Sensitivity" in engine.cfg
    bool placed;             ///< the sphere starts at rest at start, not where the level puts it
    Ogre::Vector3 start;
    std::vector<Hold> holds;
};

const Key W{"w", OIS::KC_W};
const Key A{"a", OIS::KC_A};
const Key Left{"Left", OIS::KC_LEFT};
const Key Right{"Right", OIS::KC_RIGHT};
const Key Up{"Up", OIS::KC_UP};

class LevelRouteTest : public GameFixture {
protected:
    void SetUp() override { }

    /// Runs this test again in a child under an X server of its own; true there.
    bool inChild(const std::string& test)
    {
        if (std::getenv(ChildVariable)) {
            return true;
        }
        const std::string output
            = runUnderOwnXServer(ChildVariable, "1", "ALSOFT_DRIVERS=null GTEST_FILTER=LevelRouteTest." + test);
        EXPECT_EQ("", failedLines(output)) << tail(output);
        EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test.")) << tail(output);
        return false;
    }

    void startLevel(const char* sensitivity)
    {
        controlsConfig = readFile(TOLVA_SOURCE_DIR "/data/cfg/controls.cfg");
        extraConfig = std::string("[Game]\nMouse Sensitivity=") + sensitivity + "\n";
        start({}, true);
        ASSERT_EQ("", mStartError) << python().getErrorString();
        // The renderer's own clock (trails, particles) follows the game's.
        Ogre::ControllerManager::getSingleton().setFrameDelay(FrameSeconds);
#if defined(__SANITIZE_ADDRESS__)
        // The renderer the sanitized build must use draws the level's stencil shadows too slowly.
        mEngine->getGraphics()->setShadowsEnable(false);
#endif
        window().setActive(false);
    }

    Ogre::RenderWindow& window()
    {
        return *mEngine->getGraphics()->getWindow();
    }

    void play(double seconds)
    {
        for (int frame = 0, frames = static_cast<int>(seconds / FrameSeconds + 0.5); frame < frames; ++frame) {
            mEngine->frame(FrameSeconds);
        }
    }

    /// Sends the keys down (or up) and takes them in between two frames, as the next frame would.
    void send(const std::vector<Key>& keys, bool down)
    {
        std::string names;
        for (const Key& key : keys) {
            names += std::string(" ") + key.name;
        }
        ASSERT_EQ(0, std::system(("xdotool key" + std::string(down ? "down" : "up") + names).c_str()));
        Input& input = *mEngine->getInput();
        const auto arrived = [&] {
            for (const Key& key : keys) {
                if (input.getKeyboard()->isKeyDown(key.code) != down) {
                    return false;
                }
            }
            return true;
        };
        // The X server has the events once xdotool ends; this waits for them to reach the window.
        for (int tries = 0; tries < 20000 && !arrived(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            input.frame(0.0f);
        }
        ASSERT_TRUE(arrived()) << names << (down ? " down" : " up");
    }

    /// The pixels of the next frame's picture, between the display's bands, that the sphere gives
    /// in its own colours (its shadow left out).
    int spherePixels()
    {
        mEngine->frame(FrameSeconds);
        PlaySphere& sphere = *game().getPlaySphere();
        std::vector<std::uint8_t> drawn;
        const LevelPicture picture = drawnWithObject(
            window(), *mEngine->getGraphics()->getSceneManager(), [&](bool shown) { sphere.setVisible(shown); }, drawn);
        int found = 0;
        for (int y = DisplayBand; y + DisplayBand < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                found += drawn[static_cast<std::size_t>(y) * picture.width + x] && isSphereColour(picture.at(x, y));
            }
        }
        return found;
    }

    /// Plays the route; then, from 2 s after its last key is let go to 10 s after, looks four
    /// times a second and returns where the sphere was out of the picture.
    std::string playAndWatch(const Route& route)
    {
        startLevel(route.sensitivity);
        PlaySphere& sphere = *game().getPlaySphere();
        if (route.placed) {
            sphere.setPosition(route.start);
            sphere.getMovableBody()->setLinearVelocity(Ogre::Vector3::ZERO);
            sphere.getMovableBody()->setAngularVelocity(Ogre::Vector3::ZERO);
        }
        play(1.0);
        for (const Hold& hold : route.holds) {
            send(hold.keys, true);
            play(hold.seconds);
            send(hold.keys, false);
        }
        play(2.0 - FrameSeconds);
        std::string hidden;
        for (int look = 0; look <= 32; ++look) {
            if (look > 0) {
                play(0.25 - FrameSeconds);
            }
            const int pixels = spherePixels();
            if (pixels < 20) {
                std::ostringstream where;
                where << "\n  at " << 2.0 + look * 0.25 << " s (" << pixels << " pixels): sphere "
                      << sphere.getPosition() << ", camera " << camera().getPosition();
                hidden += where.str();
            }
        }
        return hidden;
    }

    std::string logText() const
    {
        std::string text;
        for (const std::string& line : mLog->getLines()) {
            text += line + "\n";
        }
        return text;
    }
};

TEST_F(LevelRouteTest, TheSphereStaysInViewOnceTheCameraIsSwungOverTheRimAndLowered)
{
    if (!inChild("TheSphereStaysInViewOnceTheCameraIsSwungOverTheRimAndLowered")) {
        return;
    }
    // Against the rim, the camera swung out over it and lowered below its top, the sphere rolled
    // away from it, and the camera turned back; with the swing slowed to 5 s.
    const Route route{"3", true, Ogre::Vector3(-18, 1, -2), {{{Right}, 5.0}, {{Up}, 1.2}, {{W}, 2.5}, {{Left}, 4.0}}};
    EXPECT_EQ("", playAndWatch(route)) << "the sphere stays in the picture";
}

TEST_F(LevelRouteTest, TheSphereStaysInViewOnceItGoesRoundTheGateToTheGem)
{
    if (!inChild("TheSphereStaysInViewOnceItGoesRoundTheGateToTheGem")) {
        return;
    }
    // Beyond the gate's right end, where the player rolls along it: the camera lowered, the
    // sphere rolled left into the updraft, which takes it to the gem and lets it down behind the
    // gate's place; the plate is passed by.
    const Route route{"1", true, Ogre::Vector3(7, 1, -7), {{{Up}, 2.0}, {{A}, 1.5}}};
    EXPECT_EQ("", playAndWatch(route)) << "the sphere stays in the picture";
    const std::string log = logText();
    EXPECT_EQ(std::string::npos, log.find("Level: plate pressed")) << "the route passes the plate by";
    EXPECT_NE(std::string::npos, log.find("Level: gem taken")) << "the route reaches the gem";
}

} // namespace
} // namespace tolva::test
