/*
 * Declares the plugin object Qt loads and the single entry it offers. Designer casts the plugin to
 * the collection interface, takes the entries from customWidgets() and then asks each entry for
 * its texts, icon, XML and widgets. The entry's only state is the flag that initialize() sets.
 */
#pragma once

#include <QObject>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

// The library's controls for Qt Designer's widget box, group "HMI".
class QuenloParameterHandlingWidgets final : public QObject, public QDesignerCustomWidgetCollectionInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetCollectionInterface")
    Q_INTERFACES(QDesignerCustomWidgetCollectionInterface)
public:
    explicit QuenloParameterHandlingWidgets(QObject *parent = nullptr);
    QList<QDesignerCustomWidgetInterface *> customWidgets() const override { return widgets_; }

private:
    QList<QDesignerCustomWidgetInterface *> widgets_;
};

// ParameterH in the widget box: dropped at its design size with Maschine and Start on the form.
class ParameterHDesignerWidget final : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_INTERFACES(QDesignerCustomWidgetInterface)
public:
    using QObject::QObject;
    QString name() const override;
    QString group() const override;
    QString toolTip() const override;
    QString whatsThis() const override;
    QString includeFile() const override;
    QIcon icon() const override;
    bool isContainer() const override { return false; }
    // The new widget belongs to `parent`; with a null parent the caller owns it.
    QWidget *createWidget(QWidget *parent) override;
    bool isInitialized() const override { return initialized_; }
    // The form editor is not kept, since the entry adds no extensions to it; a repeated call
    // changes nothing.
    void initialize(QDesignerFormEditorInterface *) override { initialized_ = true; }
    QString domXml() const override;

private:
    bool initialized_ = false;
};
