#pragma once

#include "automation/variant.h"

#include <functional>
#include <span>
#include <string>

namespace qph {

// The kinds of child element the control is made of.
enum class ElementKind { ScrollBar, PictureBox, LanguageText, Key, Timer, Image, LanguageSelector };

// A font as the design gives it (points, weight 400 normal, 700 bold).
struct FontDesign {
    std::string name;
    double size = 0;
    Int16 weight = 400;
    bool bold = false;
    Int16 charset = 0;
};

// Geometry in twips relative to the container.
struct Geometry {
    float left = 0, top = 0, width = 0, height = 0;
};

// An element raises its events through this handler; the arguments are passed by reference.
// Keys raise their press (no arguments), the timer its tick (none), the scroll bar NeuePos
// (position, and two arguments the control ignores), the language selector LanguageChange (one
// 32-bit argument).
using ElementEvent = std::function<void(std::span<Variant> args)>;

// Everything the kit needs to create one element of the design layout.
struct ElementDesign {
    std::string name;        // "LogText" for the array, "Auftrag" ...
    Int16 index = 0;         // 1..5 for LogText, 0 for a single element
    ElementKind kind = ElementKind::PictureBox;
    std::string progId;      // "VWSLanguageLib.VWSIndex" ...
    std::string container;   // "" for the control's surface, else the containing element's name
    Geometry geometry;
    bool hasGeometry = true;  // false for the timer and the language selector
    bool visible = true;
    FontDesign font;            // language texts and keys
    Int32 timerInterval = 0;  // milliseconds, timer only
    ElementEvent event;       // what the element raises, or empty

    // "LogText(1)" or "Auftrag": how the element is addressed in traces and logs.
    std::string displayName() const
    {
        return index > 0 ? name + "(" + std::to_string(index) + ")" : name;
    }
};

// Class names the kit reports for its elements (the control tests "VWSIndex" in any case).
namespace kitclass {
inline constexpr const char *LanguageText = "VWSIndex";
inline constexpr const char *PictureBox = "VWSPicBox";
inline constexpr const char *Key = "VWSKey";
inline constexpr const char *LanguageSelector = "VWSLangSelect";
inline constexpr const char *ScrollBar = "ScrollBar";
inline constexpr const char *Timer = "Timer";
inline constexpr const char *Image = "Image";
} // namespace kitclass

} // namespace qph
