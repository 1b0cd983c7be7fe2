/*
 * Turns a QImage into a one-picture GIF through giflib without losing any colour. One pass over
 * the pixels builds the palette and the index of each pixel together, so an image with too many
 * colours is refused before the file is opened or truncated. The palette then becomes the global
 * colour map, and the rows go out in order after the screen and image descriptors.
 */
#include "gif_writer.h"

#include <gif_lib.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <vector>

bool writeGif(const QImage &source, const QString &path, QString *error)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> palette;
    std::vector<GifPixelType> pixels(static_cast<std::size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Dropping the top byte makes the RGB value alone decide whether two pixels share an
            // entry.
            const QRgb colour = row[x] & 0xFFFFFF;
            auto it = palette.find(colour);
            if (it == palette.end()) {
                if (palette.size() == 256) {
                    *error = QStringLiteral("more than 256 colours");
                    return false;
                }
                // The size before insertion is the new index: the first colour gets 0, the 256th
                // 255, which still fits a pixel byte.
                it = palette.emplace(colour, static_cast<int>(palette.size())).first;
            }
            pixels[static_cast<std::size_t>(y) * image.width() + x] = static_cast<GifPixelType>(it->second);
        }
    }
    // giflib accepts only powers of two as map sizes, so 5 colours give 2, 4, 8.
    int size = 2;
    while (size < static_cast<int>(palette.size()))
        size *= 2;
    ColorMapObject *map = GifMakeMapObject(size, nullptr);
    for (const auto &[colour, index] : palette)
        map->Colors[index] = GifColorType{static_cast<GifByteType>(qRed(colour)), static_cast<GifByteType>(qGreen(colour)),
                                          static_cast<GifByteType>(qBlue(colour))};
    int code = 0;
    // giflib's own EGifOpenFileName creates the file for its owner alone; the pictures are read
    // by every user of an installed panel, so they get the usual mode.
    GifFileType *gif = nullptr;
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        code = E_GIF_ERR_OPEN_FAILED;
    else if (!(gif = EGifOpenFileHandle(fd, &code)))
        ::close(fd);
    bool ok = gif != nullptr;
    if (ok) {
        ok = EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < image.height(); ++y)
            ok = EGifPutLine(gif, pixels.data() + static_cast<std::size_t>(y) * image.width(), image.width()) == GIF_OK;
        // The code must be read here, because closing frees gif.
        if (!ok)
            code = gif->Error;
        int closeCode = 0;
        // A close failure is reported only when nothing failed earlier, so the first error is
        // kept.
        if (EGifCloseFile(gif, &closeCode) != GIF_OK && ok) {
            ok = false;
            code = closeCode;
        }
    }
    GifFreeMapObject(map);
    if (!ok)
        *error = QString::fromLatin1(GifErrorString(code));
    return ok;
}
