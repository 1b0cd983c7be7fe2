// The panel on a project, as its tests drive it: the window with its runtime, a copy of the demo
// plant to change for one test, and what every bar must be.
#pragma once

#include "operator_bar.h"
#include "panel_window.h"
#include "touch_size.h"

#include "platform/module_state.h"
#include "runtime/hmi_runtime.h"
#include "runtime/runtime_services.h"
#include "runtime_temp_dir.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

using qph::runtime::HmiRuntime;
using qph::runtime::Project;

namespace {

int screenHeight(int width) { return width == 800 ? 600 : width == 1024 ? 768 : 1024; }

// Runs the panel's events until `done`, for at most a few seconds; false when it never was.
template <typename Done>
bool settle(Done done)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QApplication::processEvents();
        if (done())
            return true;
    } while (clock.elapsed() < 10000);
    return false;
}

// The panel on a project (the demo plant as built, by default) at `width` pixels, with page
// `page` open and no simulated machines, so that nothing but the test changes what it shows.
class Panel {
public:
    explicit Panel(int width, std::size_t page = 0, const std::string &folder = QPH_DEMO_BUILT,
                   HmiRuntime::Options options = HmiRuntime::Options::quiet())
    {
        auto project = Project::load(folder);
        project.runFolder = run.str();
        project.screenWidth = width;
        project.simulator.enabled = false;
        runtime.emplace(std::move(project), std::move(options));
        services.emplace(*runtime);
        window.emplace(*services, width, page);
        window->show();
        EXPECT_TRUE(settle([&] { return window->openings() > 0; })) << "the first page never opened";
    }
    ~Panel()
    {
        window.reset();
        services.reset();
        runtime.reset();
        qph::ModuleState::current() = qph::ModuleState{};
    }

    template <typename Widget = QWidget>
    Widget &child(const char *name)
    {
        auto *found = window->findChild<Widget *>(QString::fromLatin1(name));
        if (!found)
            throw std::runtime_error(std::string("the panel has no ") + name);
        return *found;
    }
    QWidget &bar() { return child("PanelBar"); }
    QString text(const char *name) { return child<QLabel>(name).text(); }
    // Makes a change that opens a page (or the page again) and waits for it.
    template <typename Change>
    void reopening(Change change)
    {
        const int before = window->openings();
        change();
        EXPECT_TRUE(settle([&] { return window->openings() > before; })) << "the page did not open again";
    }
    // Chooses a language as the operator does; a change of reading direction remakes the controls.
    void chooseLanguage(const char *code, bool rightToLeft)
    {
        if (rightToLeft != runtime->rightToLeft())
            reopening([&] { window->selectLanguage(QString::fromLatin1(code)); });
        else
            window->selectLanguage(QString::fromLatin1(code));
        QApplication::processEvents();
    }

    TempDir run;
    std::optional<HmiRuntime> runtime;
    std::optional<qph::runtime::RuntimeServices> services;
    std::optional<PanelWindow> window;
};

// A copy of the demo plant as built, to change for one test.
class DemoCopy {
public:
    DemoCopy() { std::filesystem::copy(QPH_DEMO_BUILT, folder.path(), std::filesystem::copy_options::recursive); }
    // Gives each row of the text table, by its identifier, to `edit`, which returns the row to keep
    // (without its line end) or nothing to drop it.
    template <typename Edit>
    void editTexts(Edit edit)
    {
        std::ifstream table(folder.path() / "texts.csv");
        std::ostringstream kept;
        for (std::string row; std::getline(table, row);) {
            if (!row.empty() && row.back() == '\r')
                row.pop_back();
            if (const std::optional<std::string> edited = edit(row.substr(0, row.find(',')), row))
                kept << *edited << "\r\n";
        }
        table.close();
        std::ofstream(folder.path() / "texts.csv") << kept.str();
    }
    void replaceInProjectFile(const std::string &from, const std::string &to)
    {
        std::ifstream file(folder.path() / "project.toml");
        std::string toml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        file.close();
        ASSERT_NE(toml.find(from), std::string::npos) << from;
        toml.replace(toml.find(from), from.size(), to);
        std::ofstream(folder.path() / "project.toml") << toml;
    }

    TempDir folder;
};

// Everything on the bar an operator touches (its choices, their lists' rows, its key) is at least
// the touch height and on the screen, and bar and page together are the screen's size.
void expectUsableBar(Panel &panel, int width)
{
    QWidget &bar = panel.bar();
    int touchable = 0;
    for (QWidget *widget : bar.findChildren<QWidget *>()) {
        const bool touched = qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractButton *>(widget);
        if (!touched || !widget->isVisible())
            continue;
        ++touchable;
        EXPECT_GE(widget->height(), kTouchPixels) << widget->objectName().toStdString();
        const QRect onScreen(widget->mapTo(panel.window.operator->(), QPoint(0, 0)), widget->size());
        EXPECT_TRUE(QRect(0, 0, width, screenHeight(width)).contains(onScreen))
            << widget->objectName().toStdString() << " is off the screen";
        if (auto *choice = qobject_cast<QComboBox *>(widget); choice && choice->count()) {
            EXPECT_GE(choice->view()->sizeHintForRow(0), kTouchPixels) << widget->objectName().toStdString();
        }
    }
    EXPECT_GE(touchable, 3) << "page, machine, language and the key are on the bar";
    // The bar's height comes off the page's.
    EXPECT_EQ(panel.window->size(), QSize(width, screenHeight(width)));
}

} // namespace
