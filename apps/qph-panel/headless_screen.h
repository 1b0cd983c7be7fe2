#pragma once

#include <QTemporaryFile>

// The screen of a panel without a display. Qt's offscreen platform has an 800 x 600 screen, and
// what lies beyond it is on no screen: a press there, which a scrolling page passes on to the
// widget under it once its wait for a drag is over, finds no widget. Such a panel gets a screen as
// large as its largest width class instead.
class HeadlessScreen {
public:
    // On the plain offscreen platform (`headless`), points QT_QPA_PLATFORM at a screen of
    // 1280 x 1024; kept until the application is made, which reads it.
    explicit HeadlessScreen(bool headless);

private:
    QTemporaryFile configuration_;
};
