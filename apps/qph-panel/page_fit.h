#pragma once

#include "runtime/project/project.h"

#include <QSize>
#include <QString>

#include <cstddef>
#include <vector>

// What a panel of one screen width class offers, and how far a page is larger than its room.

// The screen of a width class: 800 x 600, 1024 x 768 or 1280 x 1024 pixels.
QSize screenOf(int screenWidth);

// A page is offered where its controls can be laid out: a form laid out for a wider screen has
// controls wider than this one, which no scrolling makes usable.
bool offeredAt(const qph::runtime::Page &page, int screenWidth);

// The project's pages the panel offers at this width, by their index in the project. A project
// none of whose pages fits keeps them all, so that it still shows something, scrolled.
std::vector<std::size_t> offeredPages(const qph::runtime::Project &project, int screenWidth);

// How many pixels a page of this size is wider and taller than its room (0 where it fits).
QSize excess(QSize page, QSize room);

// "1490 x 426 pixels, 210 pixels wider than" and the room's name after it, for the operator and
// the check alike; empty when the page fits.
QString excessText(QSize page, QSize room);
