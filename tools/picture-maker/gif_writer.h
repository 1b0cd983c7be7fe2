#pragma once

#include <QImage>
#include <QString>

// Writes an image of at most 256 distinct colours as a GIF file (giflib). False, with `error`
// set, when the image has more colours or the file cannot be written.
bool writeGif(const QImage &image, const QString &path, QString *error);
