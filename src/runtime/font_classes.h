#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace qph::runtime {

// The project's font classes: "LSU" followed by a size in points ("LSU18") stands for the
// project's bold sans font at that size.
class FontClasses {
public:
    explicit FontClasses(QString family = QStringLiteral("DejaVu Sans"), bool bold = true)
        : family_(std::move(family)), bold_(bold) {}

    const QString &family() const { return family_; }
    // The size a class name stands for (1 to 200 points), or nothing for another name.
    static std::optional<int> classSize(const QString &name);
    // The class's font, or `fallback` for a name that is no font class.
    QFont font(const QString &name, const QFont &fallback) const;

private:
    QString family_;
    bool bold_;
};

} // namespace qph::runtime
