#include "touch_choice.h"

#include "touch_size.h"

#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <algorithm>

namespace {

// The rows of a choice's list, as tall as the bar's keys, so that a finger hits the one it means.
class TouchRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), kTouchPixels));
        return size;
    }
};

} // namespace

TouchChoice::TouchChoice(const QString &name, int characters, QWidget *bar) : QComboBox(bar)
{
    setObjectName(name);
    setMinimumHeight(kTouchPixels);
    setItemDelegate(new TouchRows(this));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(characters);
}

QString TouchChoice::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
}

void TouchChoice::paintEvent(QPaintEvent *)
{
    // As QComboBox draws itself, but its text cut with "…" where the style would clip it.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
