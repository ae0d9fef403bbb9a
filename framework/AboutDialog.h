#ifndef ABOUTDIALOG_H
#define ABOUTDIALOG_H

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The about panel: the maker's picture, vendor and product, the version
// lines and the copyright line, over the framework's background picture.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    // picturePath: the about picture (nothing is shown when it is missing);
    // applicationFolder: the program's folder, whose Resources hold the
    // background (empty: the running program's).
    AboutDialog(QWidget *parent, const QString &picturePath,
                const QString &applicationFolder = QString());

    void setInfo(const QString &vendor, const QString &product, const QString &version,
                 const QString &build, const QString &libraryVersion,
                 const QString &copyright);

private:
    QLabel *back = nullptr;
    QWidget *layoutWidget = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *label_4 = nullptr;
};

#endif
