#pragma once

#include "automation/types.h"
#include "designer/form_check.h"
#include "ports/qt/qt_site.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class QWidget;

namespace qph::designer {

// A page designed in Qt Designer (a .ui file) as the runtime opens it: every ParameterH on the
// form becomes a live control on a Qt site of the runtime, placed where the form puts it; the
// rest of the form is built by QUiLoader as it stands.
class Page {
public:
    struct Control {
        QString name;                 // its object name on the form
        std::optional<Int16> machine; // as the form sets them; unset when the form does not
        std::optional<Bool16> start;
        std::unique_ptr<qt::QtSite> site;
    };

    // The most ParameterH a form may hold: each is a live control with its own poll, pictures and
    // log, and a form with more is refused before any of them is made.
    static constexpr std::size_t kMostControls = 64;

    // Null, with the reason in `error`, when the form cannot be read, fails checkForm or holds more
    // than kMostControls. `factory` creates each control, as the host's own class-factory path
    // does; without one the sites use their own. Every file the form names is read by
    // `source.readFile`.
    static std::unique_ptr<Page> load(QIODevice &form, qt::HmiServices &services, QWidget *parent = nullptr,
                                      QString *error = nullptr, const qt::QtSite::ControlFactory &factory = {},
                                      const FormSource &source = {});
    static std::unique_ptr<Page> load(const QString &path, qt::HmiServices &services, QWidget *parent = nullptr,
                                      QString *error = nullptr, const qt::QtSite::ControlFactory &factory = {});
    ~Page();
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    QWidget *widget() const { return widget_; }
    std::vector<Control> &controls() { return controls_; }
    Control *control(const QString &name);
    // Where the page will not look as its form was designed: each control that its container
    // clips, named with the pixels cut off at each edge.
    const QStringList &problems() const { return problems_; }

    // What a page does when it opens: each control, in the form's order, gets the Maschine and
    // then the Start the form gives it.
    void open();

private:
    Page() = default;
    QWidget *widget_ = nullptr;
    std::vector<Control> controls_;
    QStringList problems_;
    HeldFormFiles files_;
};

} // namespace qph::designer
