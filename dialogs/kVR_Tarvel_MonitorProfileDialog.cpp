/*
 * Lets the user pick the rendering intent of the monitor step while the dialog shows the monitor
 * profile's description. The choice is kept in m_monitorRenderIntent and reported through
 * signalChanged, which fires only on a real change.
 */
#include "kVR_Tarvel_MonitorProfileDialog.h"

#include "ui_kVR_Tarvel_MonitorProfileDialog.h"

#include "kVR_Tarvel_ProfileDialogCommon.h"

#include <QComboBox>
#include <QLabel>

kVR_Tarvel_MonitorProfileDialog::kVR_Tarvel_MonitorProfileDialog(
    const QString &monitorProfileDescription, int monitorRenderIntent, QWidget *parent,
    Qt::WindowFlags flags)
    : QDialog(parent, flags), form(new Ui::kVR_Tarvel_MonitorProfileDialog),
      m_monitorProfileDescription(monitorProfileDescription),
      m_monitorRenderIntent(monitorRenderIntent)
{
    form->setupUi(this);

    QComboBox *combo = form->cbbRendering;
    kVR_Tarvel_fillIntentCombo(combo, "kVR_Tarvel_MonitorProfileDialog");
    kVR_Tarvel_selectIntent(combo, m_monitorRenderIntent);
    // Connected after the first selection, which therefore reports nothing.
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kVR_Tarvel_MonitorProfileDialog::catchChangedRendering);

    updateProfileLabel();
}

kVR_Tarvel_MonitorProfileDialog::~kVR_Tarvel_MonitorProfileDialog()
{
    delete form;
    form = nullptr;
}

int kVR_Tarvel_MonitorProfileDialog::monitorRenderIntent() const
{
    return m_monitorRenderIntent;
}

void kVR_Tarvel_MonitorProfileDialog::catchChangedRendering(int index)
{
    bool isInt = false;
    const int intent = form->cbbRendering->itemData(index, Qt::UserRole).toInt(&isInt);
    // Items without integer data, and a pick of the intent already stored, are ignored, so
    // reselecting the same intent emits nothing.
    if (!isInt || intent == m_monitorRenderIntent)
        return;
    m_monitorRenderIntent = intent;
    emit signalChanged();
}

void kVR_Tarvel_MonitorProfileDialog::updateProfileLabel()
{
    // An empty description shows a translated placeholder instead of a blank label.
    form->lblProfile->setText(m_monitorProfileDescription.isEmpty()
                                  ? tr("Monitor Profile is empty")
                                  : m_monitorProfileDescription);
}
