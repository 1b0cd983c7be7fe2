/*
 * Turns a font class name into a QFont: a defined class is looked up in upper case first, then a
 * size is read out of an LSU name, and a name that is neither gets the caller's fallback.
 */
#include "runtime/project/font_classes.h"

namespace qph::runtime {

std::optional<int> FontClasses::classSize(const QString &name)
{
    if (!name.startsWith(QLatin1String("LSU"), Qt::CaseInsensitive) || name.size() < 4 || name.size() > 6)
        return std::nullopt;
    bool digits = false;
    const int size = name.mid(3).toInt(&digits, 10);
    // toInt also takes a sign, so "LSU+18" would convert to 18; the digit test refuses it.
    if (!digits || size < 1 || size > 200 || !name.at(3).isDigit())
        return std::nullopt;
    return size;
}

QFont FontClasses::font(const QString &name, const QFont &fallback) const
{
    if (const auto it = defined_.constFind(name.toUpper()); it != defined_.constEnd())
        return *it;
    const auto size = classSize(name);
    if (!size)
        return fallback;
    QFont font(family_, *size, bold_ ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace qph::runtime
