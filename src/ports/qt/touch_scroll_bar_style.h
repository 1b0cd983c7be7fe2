#pragma once

#include <QColor>
#include <QProxyStyle>

class QStyleOptionSlider;

namespace qph::qt {

// The kit's scroll bar as an operator's finger meets it: arrow keys as long as the bar is wide
// (while a quarter of its length stays for the thumb), and a dark thumb on a light track, so
// that where the view stands shows at a glance. Everything else is the application's style.
class TouchScrollBarStyle final : public QProxyStyle {
    Q_OBJECT
public:
    static inline const QColor kTrack{224, 224, 224};
    static inline const QColor kThumb{80, 80, 80};
    static inline const QColor kThumbPressed{40, 40, 40};
    static inline const QColor kKeyFace{192, 192, 192};
    static inline const QColor kArrow{0, 0, 0};
    static inline const QColor kArrowDisabled{128, 128, 128};

    // One style for every scroll bar of the kit; it lives as long as the application.
    static TouchScrollBarStyle *instance();

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override;

private:
    TouchScrollBarStyle();
    QRect scrollBarPart(const QStyleOptionSlider &bar, SubControl part) const;
    void drawScrollBar(const QStyleOptionSlider &bar, QPainter &painter) const;
    void drawArrowKey(const QStyleOptionSlider &bar, SubControl key, QPainter &painter) const;
};

} // namespace qph::qt
