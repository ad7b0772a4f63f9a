/*
 * Decodes GUI pictures with the decoder in the library's default codec module, but uploads the
 * pixels itself. The constructor loads that module and creates the decoder through its
 * createImageCodec entry; the destructor frees the decoder through destroyImageCodec. load hands
 * the decoder a stack-local DecodedPicture as its target. That object's loadFromMemory turns the
 * pixels into an engine texture, which load then gives to the caller's OgreTexture.
 */
#include "input/GuiImageCodec.h"

#include <CEGUI/DynamicModule.h>
#include <CEGUI/Exceptions.h>
#include <CEGUI/RendererModules/Ogre/Texture.h>
#include <CEGUI/System.h>

#include <OgreException.h>
#include <OgreImage.h>
#include <OgreResourceGroupManager.h>
#include <OgreTextureManager.h>

#include <string>

#include "core/Exceptions.h"
#include "core/LogLine.h"

namespace tolva {

namespace {

using MakeDecoder = CEGUI::ImageCodec* (*)();
using EndDecoder = void (*)(CEGUI::ImageCodec*);

/// What the decoder hands its pixels to: they become a texture of the rendering engine at once,
/// and the decoder's buffer stays the decoder's. Only loadFromMemory is ever called on it.
class DecodedPicture : public CEGUI::Texture {
public:
    // Null until loadFromMemory succeeds; load reads a null here as a picture the decoder could
    // not turn into a texture.
    Ogre::TexturePtr picture;

    const CEGUI::String& getName() const override { return mName; }
    const CEGUI::Sizef& getSize() const override { return mSize; }
    const CEGUI::Sizef& getOriginalDataSize() const override { return mSize; }
    const CEGUI::Vector2f& getTexelScaling() const override { return mScaling; }
    void loadFromFile(const CEGUI::String&, const CEGUI::String&) override {}
    void blitFromMemory(const void*, const CEGUI::Rectf&) override {}
    void blitToMemory(void*) override {}
    bool isPixelFormatSupported(const PixelFormat format) const override
    {
        // The same conversion loadFromMemory uses, so a format reported as supported is one it
        // will not refuse.
        return CEGUI::OgreTexture::toOgrePixelFormat(format) != Ogre::PF_UNKNOWN;
    }

    void loadFromMemory(const void* buffer, const CEGUI::Sizef& size, PixelFormat format) override
    {
        const Ogre::PixelFormat ogreFormat = CEGUI::OgreTexture::toOgrePixelFormat(format);
        // Refused input leaves picture null instead of throwing, so load reports it as unreadable.
        if (ogreFormat == Ogre::PF_UNKNOWN || size.d_width < 1 || size.d_height < 1) {
            return;
        }
        Ogre::Image image;
        // Float sizes are truncated to whole pixels (64.0 by 32.0 gives 64x32, depth 1).
        image.loadDynamicImage(static_cast<Ogre::uchar*>(const_cast<void*>(buffer)),
                               static_cast<Ogre::uint32>(size.d_width),
                               static_cast<Ogre::uint32>(size.d_height), 1, ogreFormat, false);
        mSize = size;
        // As the library makes its own textures: no mipmaps, the picture's own pixel format.
        picture = Ogre::TextureManager::getSingleton().loadImage(
            CEGUI::OgreTexture::getUniqueName(), Ogre::RGN_INTERNAL, image, Ogre::TEX_TYPE_2D, 0);
    }

private:
    CEGUI::String mName{"decoded GUI picture"};
    CEGUI::Sizef mSize{0.0f, 0.0f};
    CEGUI::Vector2f mScaling{1.0f, 1.0f};
};

} // namespace

GuiImageCodec::GuiImageCodec()
    : CEGUI::ImageCodec("tolva GUI image codec")
{
    // The module the library itself would load when it is given no codec.
    const CEGUI::String moduleName = "CEGUI" + CEGUI::System::getDefaultImageCodecName();
    try {
        mDecoderModule = std::make_unique<CEGUI::DynamicModule>(moduleName);
        // A missing entry point gives a null pointer, so no decoder is made and the check below
        // throws.
        auto make = reinterpret_cast<MakeDecoder>(mDecoderModule->getSymbolAddress("createImageCodec"));
        mDecoder = make ? make() : nullptr;
    } catch (const CEGUI::Exception& error) {
        throw InitialisationException("The GUI's image decoder " + std::string(moduleName.c_str()) +
                              " could not be loaded: " + error.getMessage().c_str());
    }
    if (!mDecoder) {
        throw InitialisationException("The GUI's image decoder " + std::string(moduleName.c_str()) +
                              " could not be made.");
    }
    // This codec reports the decoder's preferred format as its own.
    d_supportedFormat = mDecoder->getSupportedFormat();
}

GuiImageCodec::~GuiImageCodec()
{
    // mDecoderModule is destroyed only after this body, so the module is still loaded while its
    // destroy function runs.
    if (mDecoder) {
        auto end = reinterpret_cast<EndDecoder>(mDecoderModule->getSymbolAddress("destroyImageCodec"));
        if (end) {
            end(mDecoder);
        }
    }
}

CEGUI::Texture* GuiImageCodec::load(const CEGUI::RawDataContainer& data, CEGUI::Texture* result)
{
    // Only the Ogre renderer's textures can take an engine texture; any other result is refused
    // before decoding.
    auto* texture = dynamic_cast<CEGUI::OgreTexture*>(result);
    if (!texture) {
        return nullptr;
    }
    try {
        DecodedPicture decoded;
        if (!mDecoder->load(data, &decoded) || !decoded.picture) {
            logLine("Error: The GUI could not read a picture.");
            return nullptr;
        }
        // true hands ownership of the engine texture to the GUI texture; the stack-local holder
        // goes out of scope right after.
        texture->setOgreTexture(decoded.picture, true);
        return result;
    } catch (const Ogre::Exception& error) {
        logLine("Error: The GUI could not read a picture: " + error.getDescription());
        return nullptr;
    }
}

} // namespace tolva
