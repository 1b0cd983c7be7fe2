#pragma once

// The kinds of element the kit makes, each in its own file, and what they share.
#include "ports/qt/kit_element.h"

#include <QImage>

namespace qph::qt {

// The kit's texts and boxes start white.
inline constexpr Colour kKitWhite = 0xFFFFFF;

// Gives a widget a filled background of the colour (00BBGGRR).
void setBackground(QWidget &widget, Colour colour);
// A picture as element picture properties take it: a loaded picture or Nothing (an empty image);
// `picture` receives the object itself.
QImage pictureImage(const Variant &value, ObjectRef *picture);

std::shared_ptr<KitElement> createLanguageText(const KitContext &context, const ElementDesign &design, QWidget *container);
std::shared_ptr<KitElement> createLanguageSelector(const KitContext &context, const ElementDesign &design);
std::shared_ptr<KitElement> createPictureBox(const KitContext &context, const ElementDesign &design, QWidget *container);
std::shared_ptr<KitElement> createKey(const KitContext &context, const ElementDesign &design, QWidget *container);
std::shared_ptr<KitElement> createImage(const KitContext &context, const ElementDesign &design, QWidget *container);
std::shared_ptr<KitElement> createScrollBar(const KitContext &context, const ElementDesign &design, QWidget *container);
std::shared_ptr<KitElement> createTimer(const KitContext &context, const ElementDesign &design);

} // namespace qph::qt
