/*
 * Polls the runtime's conditions on a timer and rebuilds the whole text when their change counter
 * differs from the one last seen. A language change leaves that counter alone, so the caller must
 * pass it in as a flag.
 */
#include "standing_strip.h"

#include "panel_texts.h"
#include "runtime/hmi_runtime.h"

#include <QStringList>
#include <QTimer>

StandingStrip::StandingStrip(qph::runtime::HmiRuntime &runtime, QWidget *parent) : QLabel(parent), runtime_(runtime)
{
    setObjectName(QStringLiteral("StandingConditions"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("background: #ffe28a; color: #000000; padding: 4px 10px;"));
    hide();
    auto *look = new QTimer(this);
    connect(look, &QTimer::timeout, this, [this] { refresh(); });
    look->start(kLookMs);
    // Forced, because a counter still at 0 would equal the initial seen_ and skip the first
    // layout.
    refresh(true);
}

void StandingStrip::refresh(bool languageChanged)
{
    const auto &conditions = runtime_.conditions();
    const std::uint64_t changes = conditions.changes();
    if (changes == seen_ && !languageChanged)
        return;
    seen_ = changes;
    QStringList sentences;
    for (const auto &condition : conditions.current()) {
        QString sentence = panelText(runtime_, condition.textId.c_str(), QString::fromStdString(condition.english));
        // Each arg() fills the lowest-numbered marker left, so the first argument takes %1 and the
        // next %2.
        for (const auto &argument : condition.arguments)
            sentence = sentence.arg(placedName(sentence, QString::fromStdString(argument)));
        sentences << sentence;
    }
    setLayoutDirection(runtime_.rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    setText(sentences.join(QLatin1Char('\n')));
    setVisible(!sentences.isEmpty());
}
