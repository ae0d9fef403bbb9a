#ifndef KVR_TARVEL_MONITORPROFILEDIALOG_H
#define KVR_TARVEL_MONITORPROFILEDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui {
class kVR_Tarvel_MonitorProfileDialog;
}

// Chooses the rendering intent of the last step, from the working-space or
// output result to the monitor. The monitor profile itself is the one of the
// screen that shows the collection window; the dialog only names it.
//
// The collection window runs the dialog modally and reads monitorRenderIntent
// after every signalChanged(); it restores its own recipe when the dialog is
// rejected.
class kVR_Tarvel_MonitorProfileDialog : public QDialog
{
    Q_OBJECT

public:
    // description: the monitor profile's description, empty when the screen
    // has none. monitorRenderIntent: the intent code the choice starts from.
    kVR_Tarvel_MonitorProfileDialog(const QString &monitorProfileDescription,
                                    int monitorRenderIntent, QWidget *parent = nullptr,
                                    Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_MonitorProfileDialog() override;

    // The chosen intent; the given one until the user picks another item
    // (also when no item carries it).
    int monitorRenderIntent() const;

signals:
    // The user picked an intent other than the stored one.
    void signalChanged();

private slots:
    void catchChangedRendering(int index);

private:
    void updateProfileLabel();

    Ui::kVR_Tarvel_MonitorProfileDialog *form = nullptr;
    QString m_monitorProfileDescription;
    int m_monitorRenderIntent = 1;
};

#endif
