#pragma once

#include <QHash>
#include <QLabel>

namespace qph::qt {

// A label of one line of plain text, centred in its box, whose ink stays inside the box. Qt
// centres a line by its font's ascent and descent, and marks above a letter (a hamza on an
// alef, the dots on a capital Ü) reach above the ascent; where a box is only a little taller
// than the line, they were cut at its top edge. Such a text is moved down by whole pixels, to
// leave a pixel free above its ink as far as the room below its ink allows; every other text
// stands where Qt puts it.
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
    int neededShift() const;
    bool charactersClearTheTop(const QString &text, int baseline) const;

    // Found at the first paint after a change: texts the control sets but that never show cost
    // nothing, and a display pass that sets five rows does not wait for their shaping.
    mutable bool fitted_ = false;
    mutable int shift_ = 0;
    // How far the ink of each character drawn alone rises above the baseline, in the label's font.
    mutable QHash<char32_t, int> inkAbove_;
};

} // namespace qph::qt
