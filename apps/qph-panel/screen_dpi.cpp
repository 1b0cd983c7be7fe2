/*
 * Replaces QT_FONT_DPI in the process's own environment, so it works only before Qt reads that
 * variable.
 */
#include "screen_dpi.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>

void layOutAt96Dpi()
{
    const QByteArray given = qgetenv("QT_FONT_DPI");
    // Unset, empty and exactly "96" pass without a message.
    if (!given.isEmpty() && given != "96")
        std::fprintf(stderr,
                     "qph-panel: QT_FONT_DPI=%s is not used: the panel lays out at 96 DPI, where each control fills "
                     "the screen of its width class (QT_SCALE_FACTOR scales the whole panel for a denser screen)\n",
                     given.constData());
    qputenv("QT_FONT_DPI", "96");
}
