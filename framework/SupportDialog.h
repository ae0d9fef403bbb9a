#ifndef SUPPORTDIALOG_H
#define SUPPORTDIALOG_H

#include <QDialog>
#include <QUrl>

class QLabel;
class kVRFrameworkCore;

// The support panel: the maker's contacts, the product's versions and a
// prepared support mail.
class SupportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SupportDialog(QWidget *parent);

    // Fills the panel from the framework's product description and library
    // version.
    void setInfo(kVRFrameworkCore *framework);

    // The prepared mail: a mailto link to the support address whose subject
    // is "Support-Request <vendor> <product> <version>" and whose body lists
    // the versions, line by line. Percent-encoded, valid in strict mode.
    static QUrl supportMail(const QString &address, const QString &vendor,
                            const QString &product, const QString &version,
                            const QString &build, const QString &libraryVersion,
                            const QString &bitness, const QString &system);

private slots:
    void linkClicked(const QString &link);

private:
    QLabel *back = nullptr;
    QLabel *label = nullptr;
    kVRFrameworkCore *m_framework = nullptr;
};

#endif
