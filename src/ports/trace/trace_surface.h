#pragma once

#include "protocol/design.h"
#include "platform/surface.h"
#include "ports/trace/trace_platform.h"

namespace qph::trace {

// The control's own surface (UserControl): every call is recorded and may fail.
class TraceSurface final : public Surface {
public:
    explicit TraceSurface(Platform &platform) : platform_(platform) {}

    float width() override;
    float height() override;
    void setWidth(float twips) override;
    void setHeight(float twips) override;
    void setBackColor(Colour colour) override;
    void cls() override;
    void line(float x1, float y1, float x2, float y2, Colour colour) override;
    void box(float x1, float y1, float x2, float y2, Colour colour) override;
    float textWidth(const std::string &text) override;
    void setFontAttribute(std::string_view attribute, const Variant &value) override;

    // Sets a property without a transcript line (Width, Height, BackColor).
    void init(const std::string &prop, const Variant &value);

private:
    float read(const char *prop, float value);
    void record(const std::string &prop, const Variant &value);
    void draw(const char *what, float x1, float y1, float x2, float y2, Colour colour);

    Platform &platform_;
    // The container placed the control at its design size.
    float width_ = protocol::DesignWidth;
    float height_ = protocol::DesignHeight;
    Colour backColor_ = 0;
};

} // namespace qph::trace
