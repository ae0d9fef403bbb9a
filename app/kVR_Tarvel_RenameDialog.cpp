/*
 * Builds the rename dialog's widgets in code: a line edit above an Ok/Cancel box in a vertical
 * layout, Ok accepting and Cancel rejecting the dialog. The constructor builds them before it sets
 * the title and text.
 */
#include "kVR_Tarvel_RenameDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QVBoxLayout>

kVR_Tarvel_RenameDialog::kVR_Tarvel_RenameDialog(const QString &title, const QString &text,
                                                 QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), form(new Form)
{
    // Must run first: it creates ledName, which the next line fills.
    setupForm();
    setWindowTitle(title);
    form->ledName->setText(text);
}

kVR_Tarvel_RenameDialog::~kVR_Tarvel_RenameDialog()
{
    // Only the Form struct goes here; its widgets are the dialog's children and are deleted with
    // it.
    delete form;
}

QString kVR_Tarvel_RenameDialog::text() const
{
    return form->ledName->text();
}

void kVR_Tarvel_RenameDialog::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("kVR_Tarvel_RenameDialog"));
    resize(400, 73);
    form->verticalLayout = new QVBoxLayout(this);
    form->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    form->ledName = new QLineEdit(this);
    form->ledName->setObjectName(QStringLiteral("ledName"));
    form->verticalLayout->addWidget(form->ledName);
    form->buttonBox = new QDialogButtonBox(this);
    form->buttonBox->setObjectName(QStringLiteral("buttonBox"));
    form->buttonBox->setOrientation(Qt::Horizontal);
    form->buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->verticalLayout->addWidget(form->buttonBox);
    connect(form->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(form->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Links slots named after the widgets' object names and their signals.
    QMetaObject::connectSlotsByName(this);
}
