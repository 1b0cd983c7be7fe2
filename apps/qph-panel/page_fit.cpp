/*
 * Plain arithmetic on sizes, with no state kept: the design width alone decides whether a form
 * page is offered, while width and height both count in the excess that excessText puts into
 * words.
 */
#include "page_fit.h"

#include <QStringList>

#include <algorithm>

QSize screenOf(int screenWidth)
{
    return {screenWidth, screenWidth == 800 ? 600 : screenWidth == 1024 ? 768 : 1024};
}

bool offeredAt(const qph::runtime::Page &page, int screenWidth)
{
    // A page without a form passes at any width, and so does a form whose designWidth is 0.
    return page.form.empty() || page.designWidth <= screenWidth;
}

std::vector<std::size_t> offeredPages(const qph::runtime::Project &project, int screenWidth)
{
    std::vector<std::size_t> offered;
    for (std::size_t i = 0; i < project.pages.size(); ++i)
        if (offeredAt(project.pages[i], screenWidth))
            offered.push_back(i);
    if (offered.empty())
        for (std::size_t i = 0; i < project.pages.size(); ++i)
            offered.push_back(i);
    return offered;
}

QSize excess(QSize page, QSize room)
{
    // Each direction stops at 0 on its own: 1490 x 426 in a 1280 x 1024 room gives 210 x 0.
    return {std::max(0, page.width() - room.width()), std::max(0, page.height() - room.height())};
}

QString excessText(QSize page, QSize room)
{
    const QSize over = excess(page, room);
    if (over.isNull())
        return {};
    QStringList by;
    if (over.width())
        by << QStringLiteral("%1 pixels wider").arg(over.width());
    if (over.height())
        by << QStringLiteral("%1 pixels taller").arg(over.height());
    return QStringLiteral("%1 x %2 pixels, %3 than").arg(page.width()).arg(page.height()).arg(by.join(QStringLiteral(" and ")));
}
