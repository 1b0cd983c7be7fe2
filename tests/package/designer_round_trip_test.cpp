// The demo's forms opened and saved as Designer's form builder does, with the plugin's widget in
// every ParameterH's place: the saved form gives every widget the geometry and every control the
// design width that the form had.
#include "designer/widget_class.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtDesigner/QFormBuilder>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#ifndef QPH_DEMO_PAGES
#error "QPH_DEMO_PAGES names the demo's folder of forms"
#endif

namespace {

constexpr int kDesignScreen = 1280;

// A widget as a form writes it: its geometry and, for a control, its design width.
struct FormWidget {
    std::string className;
    std::optional<QRect> geometry;
    std::optional<int> designWidth;
    friend bool operator==(const FormWidget &, const FormWidget &) = default;
};

std::ostream &operator<<(std::ostream &out, const FormWidget &w)
{
    out << w.className << " ";
    if (w.geometry)
        out << w.geometry->x() << "," << w.geometry->y() << " " << w.geometry->width() << "x" << w.geometry->height();
    else
        out << "without geometry";
    return out << ", design width " << (w.designWidth ? std::to_string(*w.designWidth) : "unset");
}

// The numbers inside the property the reader stands on, by the name of the element holding each.
std::map<QString, int> numbersOfProperty(QXmlStreamReader &xml)
{
    std::map<QString, int> numbers;
    QString element;
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            element = xml.name().toString();
        } else if (xml.isEndElement()) {
            --depth;
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            numbers[element] = xml.text().toInt();
        }
    }
    return numbers;
}

// Every widget of a form by name, as the form's text gives it.
std::map<std::string, FormWidget> widgetsOf(const QByteArray &form)
{
    std::map<std::string, FormWidget> widgets;
    std::vector<std::string> open; // the widgets the reader is inside, innermost last
    QXmlStreamReader xml(form);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("widget"))
            open.pop_back();
        if (!xml.isStartElement())
            continue;
        const QString name = xml.attributes().value(QLatin1String("name")).toString();
        if (xml.name() == QLatin1String("widget")) {
            open.push_back(name.toStdString());
            widgets[open.back()].className = xml.attributes().value(QLatin1String("class")).toString().toStdString();
        } else if (xml.name() == QLatin1String("property") && !open.empty() && name == QLatin1String("geometry")) {
            auto n = numbersOfProperty(xml);
            widgets[open.back()].geometry = QRect(n["x"], n["y"], n["width"], n["height"]);
        } else if (xml.name() == QLatin1String("property") && !open.empty() && name == QLatin1String("designWidth")) {
            widgets[open.back()].designWidth = numbersOfProperty(xml)["number"];
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // A control without a design width is laid out for the design screen, which a saved form
    // may state; a control that has one keeps it.
    for (auto &[name, widget] : widgets)
        if (widget.className == qph::designer::kWidgetClass && !widget.designWidth)
            widget.designWidth = kDesignScreen;
    return widgets;
}

class DemoForm : public ::testing::TestWithParam<std::string> {};

std::vector<std::string> demoForms()
{
    std::vector<std::string> forms;
    for (const QString &name : QDir(QStringLiteral(QPH_DEMO_PAGES)).entryList({QStringLiteral("*.ui")}, QDir::Files))
        forms.push_back(name.toStdString());
    return forms;
}

INSTANTIATE_TEST_SUITE_P(Designer, DemoForm, ::testing::ValuesIn(demoForms()), [](const auto &info) {
    return QFileInfo(QString::fromStdString(info.param)).completeBaseName().toStdString();
});

// The form as the form builder saves it after loading it with the plugin; fails the test when
// a control is not the plugin's.
QByteArray openedAndSaved(const QByteArray &original)
{
    QFormBuilder builder;
    builder.setPluginPath({QFileInfo(QStringLiteral(QPH_DESIGNER_PLUGIN)).absolutePath()});
    QBuffer in;
    in.setData(original);
    in.open(QIODevice::ReadOnly);
    std::unique_ptr<QWidget> form(builder.load(&in));
    if (!form) {
        ADD_FAILURE() << builder.errorString().toStdString();
        return {};
    }
    int controls = 0;
    for (QWidget *widget : form->findChildren<QWidget *>())
        if (widget->inherits(qph::designer::kWidgetClass))
            ++controls;
    EXPECT_GT(controls, 0) << "the form's controls are made by the plugin";
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    builder.save(&out, form.get());
    return out.data();
}

TEST_P(DemoForm, opensAndSavesUnchanged)
{
    QFile file(QStringLiteral(QPH_DEMO_PAGES) + QLatin1Char('/') + QString::fromStdString(GetParam()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray original = file.readAll();
    const QByteArray saved = openedAndSaved(original);
    EXPECT_EQ(widgetsOf(original), widgetsOf(saved)) << saved.toStdString();
}

TEST(DesignerForms, aControlsDesignWidthAndItsOwnSizeSurviveASave)
{
    // The form gives each geometry before its design width, as Designer writes them: at the
    // control's size for the width, smaller and larger than that.
    const QByteArray form = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Page</class>
 <widget class="QWidget" name="Page">
  <property name="geometry"><rect><x>0</x><y>0</y><width>2000</width><height>1500</height></rect></property>
  <widget class="QuenloParameterHandling::v1::FormControl" name="atItsSize">
   <property name="geometry"><rect><x>0</x><y>0</y><width>944</width><height>532</height></rect></property>
   <property name="designWidth"><number>1024</number></property>
  </widget>
  <widget class="QuenloParameterHandling::v1::FormControl" name="smaller">
   <property name="geometry"><rect><x>0</x><y>540</y><width>700</width><height>400</height></rect></property>
   <property name="designWidth"><number>800</number></property>
  </widget>
  <widget class="QuenloParameterHandling::v1::FormControl" name="atTheDesignScreensSize">
   <property name="geometry"><rect><x>0</x><y>950</y><width>1180</width><height>710</height></rect></property>
   <property name="designWidth"><number>1280</number></property>
  </widget>
  <widget class="QFrame" name="box">
   <property name="geometry"><rect><x>1200</x><y>0</y><width>800</width><height>500</height></rect></property>
   <widget class="QuenloParameterHandling::v1::FormControl" name="inTheBox">
    <property name="geometry"><rect><x>5</x><y>5</y><width>790</width><height>490</height></rect></property>
    <property name="designWidth"><number>800</number></property>
    <property name="Maschine"><number>2</number></property>
   </widget>
  </widget>
 </widget>
</ui>
)";
    const QByteArray saved = openedAndSaved(form);
    EXPECT_EQ(widgetsOf(form), widgetsOf(saved)) << saved.toStdString();
}

} // namespace
