/*
 * Finds the words the panel shows in the operator's language, with English built in as the
 * fallback, and turns a refused action into a sentence that says why.
 */
#include "panel_texts.h"

#include "runtime/hmi_runtime.h"

QString panelText(const qph::runtime::HmiRuntime &runtime, const char *id, const QString &english)
{
    const auto found = runtime.lookupText(id);
    return found && !found->empty() ? QString::fromStdString(*found) : english;
}

QString placedName(const QString &sentence, const QString &name)
{
    // The sentence is tested before the name is in it, so the name's own letters cannot change the
    // outcome.
    if (!sentence.isRightToLeft())
        return name;
    return QChar(0x2068) + name + QChar(0x2069);
}

QString stoppedText(const qph::runtime::HmiRuntime &runtime)
{
    return panelText(runtime, "@Panel.Stopped", QStringLiteral("Stopped"));
}

std::optional<QString> refusalText(qph::runtime::HmiRuntime &runtime, qph::access::Action action)
{
    auto &session = runtime.session();
    if (!session.refusal(action))
        return std::nullopt;
    // Someone already signed in gains nothing from being told to sign in, so the sentence names
    // them and the missing group; with nobody signed in, the text depends on the action.
    if (const auto signedIn = session.signedIn()) {
        const QString sentence =
            panelText(runtime, "@Panel.MayNot", QStringLiteral("%1 may not do this: in none of the groups that may"));
        return sentence.arg(placedName(sentence, QString::fromStdString(signedIn->user)));
    }
    using qph::access::Action;
    switch (action) {
    case Action::Answer: return panelText(runtime, "@Panel.SignInToAnswer", QStringLiteral("Sign in to answer"));
    case Action::StartStop:
        return panelText(runtime, "@Panel.SignInToStartStop", QStringLiteral("Sign in to start or stop"));
    case Action::Machine:
        return panelText(runtime, "@Panel.SignInToMachine", QStringLiteral("Sign in to change the machine"));
    case Action::Language:
        return panelText(runtime, "@Panel.SignInToLanguage", QStringLiteral("Sign in to change the language"));
    }
    // Reached only by an action with no case above.
    return panelText(runtime, "@Panel.SignIn", QStringLiteral("Sign in"));
}
