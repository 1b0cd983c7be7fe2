// The Designer plugin as Qt Designer and QUiLoader load it: ParameterH in the "HMI" group, dropped
// at its design size with its frame and empty bands, Maschine and Start on the form, no polling.
#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QMetaProperty>
#include <QPluginLoader>
#include <QTimer>
#include <QUiLoader>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include "designer/widget_class.h"

#include <gtest/gtest.h>

#ifndef QPH_DESIGNER_PLUGIN
#error "QPH_DESIGNER_PLUGIN names the built Designer plugin"
#endif

namespace {

QDesignerCustomWidgetInterface *parameterHInterface()
{
    static QPluginLoader loader(QStringLiteral(QPH_DESIGNER_PLUGIN));
    auto *collection = qobject_cast<QDesignerCustomWidgetCollectionInterface *>(loader.instance());
    if (!collection)
        return nullptr;
    for (QDesignerCustomWidgetInterface *widget : collection->customWidgets())
        if (widget->name() == QLatin1String(qph::designer::kWidgetClass))
            return widget;
    return nullptr;
}

TEST(DesignerPlugin, offersParameterHInTheHmiGroupAtItsDesignSize)
{
    QDesignerCustomWidgetInterface *plugin = parameterHInterface();
    ASSERT_NE(plugin, nullptr) << "the plugin has no ParameterH";
    EXPECT_EQ(plugin->group(), QLatin1String("HMI"));
    EXPECT_FALSE(plugin->icon().isNull());
    EXPECT_FALSE(plugin->isContainer());
    // 17700 x 10650 twips at 15 twips per pixel.
    EXPECT_TRUE(plugin->domXml().contains(QLatin1String("<width>1180</width><height>710</height>")));
    EXPECT_TRUE(plugin->domXml().contains(QLatin1String("class=\"qph::designer::ParameterHWidget\"")));
    EXPECT_TRUE(plugin->domXml().contains(QLatin1String("displayname=\"ParameterH\""))) << "the widget box's name";
    EXPECT_EQ(plugin->includeFile(), QLatin1String("designer/parameter_h_widget.h")) << "as installed";

    std::unique_ptr<QWidget> widget(plugin->createWidget(nullptr));
    ASSERT_TRUE(widget);
    EXPECT_STREQ(widget->metaObject()->className(), qph::designer::kWidgetClass) << "Designer checks the class name";
    EXPECT_EQ(widget->size(), QSize(1180, 710));
    EXPECT_EQ(widget->sizeHint(), QSize(1180, 710));
}

TEST(DesignerPlugin, maschineAndStartAreFormProperties)
{
    QDesignerCustomWidgetInterface *plugin = parameterHInterface();
    ASSERT_NE(plugin, nullptr);
    std::unique_ptr<QWidget> widget(plugin->createWidget(nullptr));
    for (const char *name : {"Maschine", "Start"}) {
        const int index = widget->metaObject()->indexOfProperty(name);
        ASSERT_GE(index, 0) << name;
        EXPECT_TRUE(widget->metaObject()->property(index).isDesignable()) << name;
        EXPECT_TRUE(widget->metaObject()->property(index).isWritable()) << name;
    }
    EXPECT_TRUE(widget->setProperty("Maschine", 3));
    EXPECT_TRUE(widget->setProperty("Start", true));
    EXPECT_EQ(widget->property("Maschine").toInt(), 3);
    EXPECT_EQ(widget->property("Start").toBool(), true);
    widget->setProperty("Maschine", 100000);
    EXPECT_EQ(widget->property("Maschine").toInt(), 32767) << "the control takes a 16-bit number";
}

TEST(DesignerPlugin, drawsTheDoubleFrameAndEmptyBandsAndPollsNothing)
{
    QDesignerCustomWidgetInterface *plugin = parameterHInterface();
    ASSERT_NE(plugin, nullptr);
    std::unique_ptr<QWidget> widget(plugin->createWidget(nullptr));
    widget->setProperty("Maschine", 1);
    widget->setProperty("Start", true);
    QImage image(widget->size(), QImage::Format_RGB32);
    widget->render(&image);

    const QRgb white = qRgb(255, 255, 255), grey = qRgb(128, 128, 128);
    // The frame Start draws: lit top and left edges, shaded bottom row (height - 1 pixel) and the
    // two shaded right columns one and two pixels inside the right edge.
    EXPECT_EQ(image.pixel(600, 0), white);
    EXPECT_EQ(image.pixel(0, 300), white);
    EXPECT_EQ(image.pixel(1, 300), white);
    EXPECT_EQ(image.pixel(600, 709), grey);
    EXPECT_EQ(image.pixel(1179, 300), grey);
    EXPECT_EQ(image.pixel(1178, 300), grey);

    int bands = 0;
    for (QFrame *band : widget->findChildren<QFrame *>())
        if (band->isVisibleTo(widget.get()) && !band->geometry().isEmpty())
            ++bands;
    EXPECT_GE(bands, 4) << "the machine, order, unit and state bands; the log box shows only after Init";
    EXPECT_TRUE(widget->findChildren<QTimer *>().isEmpty()) << "nothing polls in the designer";
}

TEST(DesignerPlugin, aPageWithTwoControlsLoadsThroughQUiLoader)
{
    const QByteArray page = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Page</class>
 <widget class="QWidget" name="Page">
  <property name="geometry"><rect><x>0</x><y>0</y><width>2400</width><height>720</height></rect></property>
  <widget class="qph::designer::ParameterHWidget" name="machine1">
   <property name="geometry"><rect><x>0</x><y>0</y><width>1180</width><height>710</height></rect></property>
   <property name="Maschine"><number>1</number></property>
   <property name="Start"><bool>true</bool></property>
  </widget>
  <widget class="qph::designer::ParameterHWidget" name="machine2">
   <property name="geometry"><rect><x>1190</x><y>0</y><width>1180</width><height>710</height></rect></property>
   <property name="Maschine"><number>2</number></property>
   <property name="Start"><bool>false</bool></property>
  </widget>
 </widget>
</ui>
)";
    QUiLoader loader;
    loader.clearPluginPaths();
    loader.addPluginPath(QFileInfo(QStringLiteral(QPH_DESIGNER_PLUGIN)).absolutePath());
    ASSERT_TRUE(loader.availableWidgets().contains(QLatin1String(qph::designer::kWidgetClass)));
    QBuffer buffer;
    buffer.setData(page);
    buffer.open(QIODevice::ReadOnly);
    std::unique_ptr<QWidget> form(loader.load(&buffer));
    ASSERT_TRUE(form) << loader.errorString().toStdString();
    QWidget *first = form->findChild<QWidget *>(QStringLiteral("machine1"));
    QWidget *second = form->findChild<QWidget *>(QStringLiteral("machine2"));
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(first->metaObject()->className(), qph::designer::kWidgetClass);
    EXPECT_EQ(first->property("Maschine").toInt(), 1);
    EXPECT_EQ(second->property("Maschine").toInt(), 2);
    EXPECT_TRUE(first->property("Start").toBool());
    EXPECT_FALSE(second->property("Start").toBool());
    EXPECT_EQ(second->geometry(), QRect(1190, 0, 1180, 710));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A page whose pictures are missing shows the loader's message; nobody is there to close it.
    qputenv("QPH_MSGBOX_AUTOCLOSE", "1");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
