/*
 * Streams a Qt Designer form through an XML reader and writer and swaps the files it names for
 * copies held in memory. checkForm keeps a stack of the open elements, namedBy tells from the top
 * two what a text means, and FormRewrite replaces the names in that text with those HeldFormFiles
 * gives. A refused name or an exceeded limit ends the pass with a message and no form. The
 * descriptors must stay open as long as Qt may load from the rewritten form.
 */
#include "designer/form_check.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cerrno>

#include <sys/mman.h>
#include <unistd.h>

namespace qph::designer {

HeldFormFiles &HeldFormFiles::operator=(HeldFormFiles &&other) noexcept
{
    // The old descriptors go to `other`, whose destructor closes them, so none is lost or closed
    // twice.
    std::swap(fds_, other.fds_);
    return *this;
}

HeldFormFiles::~HeldFormFiles()
{
    for (const int fd : fds_)
        ::close(fd);
}

QString HeldFormFiles::hold(const std::string &bytes)
{
    const int fd = ::memfd_create("form file", MFD_CLOEXEC);
    if (fd < 0)
        return {};
    // Recorded before the writing, so the destructor also closes a copy that is given up halfway.
    fds_.push_back(fd);
    // One write may take fewer bytes than offered: if 4,096 of 10,000 go in, the next round offers
    // the other 5,904. An interrupted call is repeated; another failure gives an empty name. Empty
    // `bytes` skip the loop and give the name of an empty file.
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        written += static_cast<std::size_t>(n);
    }
    // Opening this name starts at the file's beginning, so no rewind is needed after the writing.
    // Descriptor 7 gives "/proc/self/fd/7", which holds only while that descriptor is open; later
    // the number may stand for another file.
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

namespace {

// What the text of an element names.
enum class Names { Nothing, File, Url, StyleSheet, Text };

struct Element {
    QString name;
    bool styleSheet = false; // a <property name="styleSheet">
};

bool namesAnIconFile(const QString &element)
{
    static const QStringList states = {QStringLiteral("iconset"),     QStringLiteral("normaloff"),
                                       QStringLiteral("normalon"),    QStringLiteral("disabledoff"),
                                       QStringLiteral("disabledon"),  QStringLiteral("activeoff"),
                                       QStringLiteral("activeon"),    QStringLiteral("selectedoff"),
                                       QStringLiteral("selectedon")};
    return states.contains(element);
}

// Must be asked while the text's own element is still open. The order of the tests matters: a
// string below a url or a styleSheet property would also pass the plain string test at the end and
// be handled as rich text.
Names namedBy(const std::vector<Element> &open)
{
    if (open.empty())
        return Names::Nothing;
    const QString &element = open.back().name;
    const QString parent = open.size() > 1 ? open[open.size() - 2].name : QString();
    if (element == QLatin1String("pixmap"))
        return Names::File;
    if (element == QLatin1String("iconset") || (namesAnIconFile(element) && parent == QLatin1String("iconset")))
        return Names::File;
    if (element == QLatin1String("string") && parent == QLatin1String("url"))
        return Names::Url;
    if (element == QLatin1String("string") && open.size() > 1 && open[open.size() - 2].styleSheet)
        return Names::StyleSheet;
    // A text may be rich text, whose images Qt loads by name.
    if (element == QLatin1String("string"))
        return Names::Text;
    return Names::Nothing;
}

// The rewriting methods return the text with its file names replaced, the text as it came when it
// names no file, or nothing once fail has set `error`. Both constructor arguments are kept by
// reference and must outlive the object.
class FormRewrite {
public:
    FormRewrite(const FormSource &source, HeldFormFiles &held) : source_(source), held_(held) {}

    // The held copy's name for the file `name`; nothing, with `error` set, when it cannot be had.
    std::optional<QString> file(const QString &name, qint64 line)
    {
        const QString trimmed = name.trimmed();
        // ":/..." names a resource compiled into the program, no file.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(':')))
            return name;
        std::string problem = "cannot be read: pages read no files here";
        std::optional<std::string> bytes;
        if (source_.readFile)
            bytes = source_.readFile(trimmed.toStdString(), problem);
        QString copy;
        if (bytes)
            copy = held_.hold(*bytes);
        // The reader succeeded here, so the failure lies in the holding and needs its own reason.
        if (bytes && copy.isEmpty())
            problem = "cannot be held in memory";
        if (copy.isEmpty()) {
            fail(line, QStringLiteral("the file \"%1\" %2").arg(trimmed, QString::fromStdString(problem)));
            return std::nullopt;
        }
        return copy;
    }

    // A name that may be a url: another scheme than file: names no file, and stays.
    bool namesAFile(const QString &name) const
    {
        const QUrl url(name.trimmed());
        // "img/a.png" has no scheme and "C:/a.png" the scheme "c", so both count as files;
        // "qrc:/a.png" has a scheme of three letters and is not local, so it stays.
        return url.scheme().size() <= 1 || url.isLocalFile(); // one letter is a Windows drive
    }
    std::optional<QString> localFile(const QString &name, qint64 line)
    {
        const QUrl url(name.trimmed());
        return namesAFile(name) ? file(url.isLocalFile() ? url.toLocalFile() : name, line) : name;
    }

    std::optional<QString> url(const QString &text, qint64 line)
    {
        if (!namesAFile(text))
            return text;
        const auto copy = localFile(text, line);
        return copy ? std::optional(QUrl::fromLocalFile(*copy).toString()) : std::nullopt;
    }

    std::optional<QString> styleSheet(const QString &text, qint64 line)
    {
        // The backreference wants the same quote, or none, on both sides of the name. Group 2 is
        // the bare name, which goes back in double quotes.
        static const QRegularExpression reference(QStringLiteral(R"(url\(\s*(["']?)([^"')]*)\1\s*\))"));
        return renamed(text, reference, 2, QStringLiteral("url(\"%1\")"), line);
    }

    // Rich text names images by <img src>, a table's or the body's background and style-sheet url().
    std::optional<QString> text(const QString &text, qint64 line)
    {
        if (!Qt::mightBeRichText(text))
            return text;
        static const QRegularExpression attribute(
            QStringLiteral(R"(\b(src|background)\s*=\s*(["'])(.*?)\2)"), QRegularExpression::CaseInsensitiveOption);
        std::optional<QString> rewritten = renamed(text, attribute, 3, QStringLiteral("\\1=\"%1\""), line);
        return rewritten ? styleSheet(*rewritten, line) : std::nullopt;
    }

    void fail(qint64 line, const QString &what)
    {
        error = source_.name.isEmpty() ? QStringLiteral("line %1: %2").arg(line).arg(what)
                                       : QStringLiteral("%1, line %2: %3").arg(source_.name).arg(line).arg(what);
    }

    QString error;

private:
    // `text` with each file that `reference` matches (its group `name`) renamed to its held copy, as
    // `replacement` puts it ("\\1" there is the match's first group); names of another scheme stay.
    std::optional<QString> renamed(const QString &text, const QRegularExpression &reference, int name,
                                   const QString &replacement, qint64 line)
    {
        QString rewritten;
        qsizetype done = 0;
        // In "a url(x.png) b" the match runs from 2 to 12: "a " is copied, the reference is
        // replaced, `done` becomes 12, and the rest " b" is added after the loop. One refused name
        // drops the whole text.
        for (auto it = reference.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const auto copy = localFile(match.captured(name), line);
            if (!copy)
                return std::nullopt;
            rewritten += text.mid(done, match.capturedStart() - done);
            rewritten += QString(replacement).replace(QLatin1String("\\1"), match.captured(1)).arg(*copy);
            done = match.capturedEnd();
        }
        return rewritten + text.mid(done);
    }

    const FormSource &source_;
    HeldFormFiles &held_;
};

} // namespace

std::optional<QByteArray> checkForm(const QByteArray &form, const FormSource &source, HeldFormFiles &held,
                                    QString &error)
{
    QXmlStreamReader reader(form);
    QByteArray checked;
    QXmlStreamWriter writer(&checked);
    FormRewrite rewrite(source, held);
    std::vector<Element> open;
    std::size_t widgets = 0;
    // A name's text may come in pieces (around an entity, say): it is taken whole.
    QString text;
    Names textNames = Names::Nothing;
    qint64 textLine = 0;
    // Writes the collected text with its names replaced and empties the collection; false means
    // that rewrite.error holds the reason. It has to run before the next token is written, or the
    // text would land behind that token.
    const auto flushText = [&]() -> bool {
        if (textNames == Names::Nothing)
            return true;
        std::optional<QString> renamed = textNames == Names::File         ? rewrite.file(text, textLine)
                                         : textNames == Names::Url        ? rewrite.url(text, textLine)
                                         : textNames == Names::StyleSheet ? rewrite.styleSheet(text, textLine)
                                                                          : rewrite.text(text, textLine);
        text.clear();
        textNames = Names::Nothing;
        if (!renamed)
            return false;
        // The reader delivers text with its entities resolved, which is why the patterns can find
        // "<img"; writeCharacters escapes it again.
        writer.writeCharacters(*renamed);
        return true;
    };

    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (reader.hasError())
            break;
        if (token == QXmlStreamReader::Characters && namedBy(open) != Names::Nothing) {
            if (textNames == Names::Nothing)
                textLine = reader.lineNumber();
            textNames = namedBy(open);
            text += reader.text();
            continue;
        }
        if (!flushText()) {
            error = rewrite.error;
            return std::nullopt;
        }
        if (token == QXmlStreamReader::StartElement) {
            // Tested before the push, so 256 elements may be open at once and the 257th is
            // refused.
            if (open.size() >= kDeepestForm) {
                rewrite.fail(reader.lineNumber(),
                             QStringLiteral("the form nests deeper than %1 elements").arg(kDeepestForm));
                error = rewrite.error;
                return std::nullopt;
            }
            // Only widget elements reach the increment; the 5,000th still passes and the 5,001st
            // ends the pass.
            if (reader.name() == QLatin1String("widget") && ++widgets > kMostFormWidgets) {
                rewrite.fail(reader.lineNumber(),
                             QStringLiteral("the form holds more than %1 widgets").arg(kMostFormWidgets));
                error = rewrite.error;
                return std::nullopt;
            }
            open.push_back({reader.name().toString(),
                            reader.name() == QLatin1String("property") &&
                                reader.attributes().value(QLatin1String("name")) == QLatin1String("styleSheet")});
        } else if (token == QXmlStreamReader::EndElement && !open.empty()) {
            open.pop_back();
        }
        writer.writeCurrentToken(reader);
    }
    // Not well-formed: QUiLoader refuses it with its own message before it builds anything, and
    // reads it no deeper than this pass did.
    if (reader.hasError())
        return form;
    return checked;
}

} // namespace qph::designer
