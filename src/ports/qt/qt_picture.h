#pragma once

#include "platform/outside_objects.h"

#include <QImage>

namespace qph::qt {

// A loaded picture file: what keys and images show.
class QtPicture final : public Picture {
public:
    QtPicture(std::string path, QImage image, float widthTwips, float heightTwips)
        : Picture(std::move(path), widthTwips, heightTwips), image_(std::move(image)) {}
    const QImage &image() const { return image_; }

private:
    QImage image_;
};

} // namespace qph::qt
