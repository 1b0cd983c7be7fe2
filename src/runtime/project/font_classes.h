#pragma once

#include <QFont>
#include <QMap>
#include <QString>

#include <optional>

namespace qph::runtime {

// The project's font classes: the ones it defines by name, and "LSU" followed by a size in points
// ("LSU18"), which stands for the project's bold sans font at that size.
class FontClasses {
public:
    explicit FontClasses(QString family = QStringLiteral("DejaVu Sans"), bool bold = true)
        : family_(std::move(family)), bold_(bold) {}

    const QString &family() const { return family_; }
    // A class of its own; a name is matched in any letter case and wins over the LSU rule.
    void define(const QString &name, const QFont &font) { defined_.insert(name.toUpper(), font); }
    // The size a class name stands for (1 to 200 points), or nothing for another name.
    static std::optional<int> classSize(const QString &name);
    // The class's font, or `fallback` for a name that is no font class.
    QFont font(const QString &name, const QFont &fallback) const;

private:
    QString family_;
    bool bold_;
    QMap<QString, QFont> defined_;
};

} // namespace qph::runtime
