#include "link_display.h"

#include "link_marks.h"
#include "outage_banner.h"
#include "panel_texts.h"

#include "runtime/hmi_runtime.h"

#include <QDateTime>
#include <QStringList>

namespace {
// A state turns stale by the clock alone, so it is looked at about as often as a block read is made.
constexpr int kLookMs = 100;
} // namespace

LinkDisplay::LinkDisplay(PageControls pageControls, const qph::runtime::HmiRuntime &runtime,
                         std::vector<std::string> machines, LinkMarks &bar, QObject *parent)
    : QObject(parent), pageControls_(std::move(pageControls)), runtime_(runtime), machines_(std::move(machines)),
      bar_(bar)
{
    timer_.setInterval(kLookMs);
    connect(&timer_, &QTimer::timeout, this, [this] { update(); });
    timer_.start();
    update();
}

QString LinkDisplay::inReadingDirection(const QString &text) const
{
    // Isolated, a right-to-left text reads right whatever the widget's direction: the time stays
    // after "since" and the designation before it.
    if (!runtime_.rightToLeft())
        return text;
    return QChar(0x2067) + text + QChar(0x2069); // RIGHT-TO-LEFT ISOLATE ... POP DIRECTIONAL ISOLATE
}

QString LinkDisplay::describe(const std::string &designation, const qph::modbus::LinkState &state) const
{
    using Kind = qph::modbus::LinkState::Kind;
    const QString machine = QString::fromStdString(designation);
    const QString since = QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                             state.since.time_since_epoch())
                                                             .count())
                              .toString(QStringLiteral("HH:mm:ss"));
    const auto told = [&](const char *id, const QString &english) {
        const QString sentence = panelText(runtime_, id, english);
        return inReadingDirection(sentence.arg(placedName(sentence, machine), since));
    };
    switch (state.kind) {
    case Kind::Up: return told("@Panel.LinkUp", QStringLiteral("%1: connected"));
    case Kind::Unreachable: return told("@Panel.LinkUnreachable", QStringLiteral("%1: no connection since %2"));
    case Kind::Stale: return told("@Panel.LinkStale", QStringLiteral("%1: no current values since %2"));
    }
    return machine;
}

void LinkDisplay::update()
{
    for (const auto &[control, designation] : pageControls_()) {
        // Lifted only once an answer from the values the control shows would be taken.
        const auto state = runtime_.shownState(designation);
        auto *banner = OutageBanner::over(control);
        if (!state || state->kind == qph::modbus::LinkState::Kind::Up) {
            if (banner)
                banner->setText({});
            continue;
        }
        // Made only on a first outage: a control whose machine never fails has no banner at all.
        if (!banner)
            banner = new OutageBanner(control);
        banner->setText(describe(designation, *state));
    }

    using Kind = qph::modbus::LinkState::Kind;
    std::vector<LinkMarks::Link> links;
    QStringList sentences;
    for (const auto &designation : machines_) {
        const auto state = runtime_.linkState(designation);
        if (!state)
            continue;
        const auto mark = state->kind == Kind::Up            ? BarMark::State::Good
                          : state->kind == Kind::Unreachable ? BarMark::State::Fault
                                                             : BarMark::State::Attention;
        links.push_back({QString::fromStdString(designation), mark, describe(designation, *state)});
        sentences << links.back().sentence;
    }
    bar_.setLinks(links, sentences.isEmpty() ? QString() : inReadingDirection(sentences.join(QStringLiteral("   "))));
}
