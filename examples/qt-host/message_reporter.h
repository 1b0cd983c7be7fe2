#pragma once

#include <automation/automation_object.h>

#include <QPointer>

class QLabel;

// The error reporter a host gives the control (HmiServices::createErrorReporter): a late-bound
// object the control calls by name. This one shows the last report under the control and
// writes every report to standard error.
class MessageReporter final : public qph::AutomationObject {
public:
    explicit MessageReporter(QLabel *line) : line_(line) {}
    std::string className() const override { return "MessageReporter"; }

    // ErrMessage(number, description, source, message, first) and CloseMe().
    qph::Variant call(const qph::Member &member, std::span<qph::Variant> args) override;

private:
    QPointer<QLabel> line_; // the window may go before the control lets go of its reporter
};
