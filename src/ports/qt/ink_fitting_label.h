#pragma once

#include <QHash>
#include <QLabel>
#include <QList>

#include <optional>
#include <utility>

namespace qph::qt {

// A label of one line of plain text, centred in its box, whose ink stays inside the box. Qt
// centres a line by its font's ascent and descent, and marks above a letter (a hamza on an
// alef, the dots on a capital Ü) reach above the ascent; where a box is only a little taller
// than the line, they were cut at its top edge. Such a text is moved down by whole pixels, to
// leave a pixel free above its ink as far as the room below its ink allows. Rows beside it (the
// labels of the same box with its font and height, a log's rows) move down with it where they have
// the room, so that a list keeps one baseline; every other text stands where Qt puts it.
class InkFittingLabel final : public QLabel {
    Q_OBJECT
public:
    explicit InkFittingLabel(QWidget *parent = nullptr);

    void showText(const QString &text);
    // How far the text is moved down, in pixels.
    int inkShift() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // How far the text would have to move down for a free row above its ink, and how many pixel
    // rows below its ink are free to move into.
    struct Fit {
        int need = 0;
        int room = 0;
        bool exact = false; // from the shaped line, not from the letters one by one
    };
    Fit ownFit() const;
    Fit measuredFit() const;
    Fit lineFit() const;
    std::optional<Fit> fitOfCharacters(const QString &text, int baseline, int box) const;
    QList<InkFittingLabel *> rowsBeside() const;
    void forgetFit();
    void updateRowsBesideWhoseShiftChanged();

    // Found at the first paint after a change: texts the control sets but that never show cost
    // nothing, and a display pass that sets five rows does not wait for their shaping.
    mutable std::optional<Fit> fit_;
    int paintedShift_ = 0;           // the shift of the last paint
    bool rowsBesideToCheck_ = false; // the fit changed since this row's last paint
    // The ink of each character drawn alone, above and below the baseline, in the label's font.
    mutable QHash<char32_t, std::pair<int, int>> characterInk_;
};

} // namespace qph::qt
