// Decodes the GUI's pictures (the imagesets' files) into textures of the rendering engine that
// the GUI library's textures then wrap. The library's renderer for this rendering engine keeps a
// copy of every picture handed to a texture's loadFromMemory for the rest of the process (a
// quarter of a megabyte for each engine of a restart), and the rendering engine's own PNG codec
// has what it decoded freed with the wrong deallocator. So the library's default codec decodes,
// and this codec uploads its pixels itself. Only for the GUI on the rendering engine's renderer.
#pragma once

#include <CEGUI/ImageCodec.h>

#include <memory>

namespace CEGUI {
class DynamicModule;
}

namespace tolva {

class GuiImageCodec : public CEGUI::ImageCodec {
public:
    GuiImageCodec();
    ~GuiImageCodec() override;

    GuiImageCodec(const GuiImageCodec&) = delete;
    GuiImageCodec& operator=(const GuiImageCodec&) = delete;

    /// Decodes the picture and makes it the texture's picture (the texture owns what is made
    /// for it).
    /// @return result, or null when the data is no picture the decoder can read
    CEGUI::Texture* load(const CEGUI::RawDataContainer& data, CEGUI::Texture* result) override;

private:
    std::unique_ptr<CEGUI::DynamicModule> mDecoderModule;
    CEGUI::ImageCodec* mDecoder = nullptr;
};

} // namespace tolva
