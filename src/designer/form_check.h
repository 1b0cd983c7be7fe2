#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qph::designer {

// Reads a file a form names (a pixmap, an icon, a url, an image in a style sheet or rich text), as
// the page's host reads its project's files: the bytes, or nothing and in `problem` why ("leads
// out of its folder", "is no regular file", ...), to follow the file's name.
using FormFileReader = std::function<std::optional<std::string>(const std::string &name, std::string &problem)>;

// Where a form comes from: its name for messages, and the reader of the files it names. Without a
// reader the form may name no file.
struct FormSource {
    QString name;
    FormFileReader readFile;
};

// The files a checked form names, each held as an anonymous in-memory file with the bytes the
// reader gave, for as long as the page lives: the form names them by descriptor, so Qt never opens
// a name of the form's own, and a file swapped after the check is not what Qt reads.
class HeldFormFiles {
public:
    HeldFormFiles() = default;
    HeldFormFiles(HeldFormFiles &&other) noexcept : fds_(std::move(other.fds_)) { other.fds_.clear(); }
    HeldFormFiles &operator=(HeldFormFiles &&other) noexcept;
    HeldFormFiles(const HeldFormFiles &) = delete;
    HeldFormFiles &operator=(const HeldFormFiles &) = delete;
    ~HeldFormFiles();

    // The name by which Qt reads `bytes`; empty when no in-memory file can be made.
    QString hold(const std::string &bytes);

private:
    std::vector<int> fds_;
};

// How deep a form may nest its elements and how many widgets it may hold. A designed page nests a
// few tens of elements (a widget in a layout in a widget adds three levels) and holds at most a few
// hundred widgets: Designer itself is unusable long before these. They keep QUiLoader, which
// recurses once per level and slows more than linearly with depth, far from its stack's end and
// quick: 20,000 nested frames took it over a minute, 100,000 overflowed its stack.
constexpr int kDeepestForm = 256;
constexpr std::size_t kMostFormWidgets = 5000;

// The form as QUiLoader may be given it, from one streaming pass without recursion: nothing, and
// in `error` why with the form's name and line, when it nests deeper than kDeepestForm, holds more
// than kMostFormWidgets widgets, is no well-formed XML, or names a file the reader refuses. Every
// file the form names is read through `source.readFile` and renamed to its held copy in `held`.
std::optional<QByteArray> checkForm(const QByteArray &form, const FormSource &source, HeldFormFiles &held,
                                    QString &error);

} // namespace qph::designer
