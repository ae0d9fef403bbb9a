/*
 * Builds the about panel by hand: a fixed 280×200 dialog whose background picture label sits
 * beneath a vertical layout holding a centred 64×64 picture and three centred text labels. setInfo
 * later fills in the texts and sets their fonts.
 */
#include "AboutDialog.h"

#include "kVRFrameworkEnvironment.h"
#include "kVRFrameworkPictures.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget *parent, const QString &picturePath,
                         const QString &applicationFolder)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    // The fixed size matches the background label's geometry, so the picture covers the whole
    // panel.
    setFixedSize(280, 200);
    setStyleSheet(QStringLiteral("#AboutDialog{\nbackground-color: rgb(220, 220, 220);\n}"));
    setWindowTitle(QCoreApplication::translate("AboutDialog", "About"));

    back = new QLabel(this);
    back->setObjectName(QStringLiteral("back"));
    back->setGeometry(0, 0, 280, 200);
    layoutWidget = new QWidget(this);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->setGeometry(10, 8, 260, 184);
    verticalLayout = new QVBoxLayout(layoutWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    label = new QLabel(layoutWidget);
    label->setObjectName(QStringLiteral("label"));
    label->setFixedSize(64, 64);
    label->setAlignment(Qt::AlignCenter);
    horizontalLayout->addStretch();
    horizontalLayout->addWidget(label);
    horizontalLayout->addStretch();
    verticalLayout->addLayout(horizontalLayout);

    auto centred = [this](const char *name, const char *placeholder) {
        auto *l = new QLabel(layoutWidget);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignCenter);
        l->setText(QLatin1String(placeholder));
        verticalLayout->addWidget(l);
        return l;
    };
    label_2 = centred("label_2", "Vendor Product");
    QFont titleFont = label_2->font();
    titleFont.setPointSize(13);
    titleFont.setBold(true);
    label_2->setFont(titleFont);
    label_3 = centred("label_3", "Version");
    label_4 = centred("label_4", "Copyright");
    label_4->setWordWrap(true);
    label_4->setTextFormat(Qt::RichText);

    back->setScaledContents(true);
    back->setPixmap(QPixmap(kVRPictures::backgroundPicture(
        kVRFrameworkEnv::programFolder(applicationFolder))));
    // Lowered after the layout widget exists, so the background is stacked beneath it rather than
    // covering the labels.
    back->lower();

    const QPixmap picture(picturePath);
    // A missing or unreadable picture leaves the label empty and the window icon unchanged.
    if (!picture.isNull()) {
        label->setPixmap(picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        setWindowIcon(QIcon(picture));
    }
}

void AboutDialog::setInfo(const QString &vendor, const QString &product, const QString &version,
                          const QString &build, const QString &libraryVersion,
                          const QString &copyright)
{
    // Both fonts start from the picture label's font, which is never changed, so setInfo replaces
    // the constructor's 13-point bold title with a 16-pixel font that is not bold.
    QFont titleFont = label->font();
    titleFont.setPixelSize(16);
    label_2->setFont(titleFont);
    QFont textFont = label->font();
    textFont.setPixelSize(12);
    label_3->setFont(textFont);
    label_4->setFont(textFont);

    label_2->setText(vendor + QLatin1Char(' ') + product);
    // Version "2.1" with build "340" gives "Version: 2.1, build 340" plus a newline, which stays
    // even when no profiler line follows.
    QString lines = tr("Version") + QStringLiteral(": ") + version + QStringLiteral(", build ")
                    + build + QLatin1Char('\n');
    if (!libraryVersion.isEmpty())
        lines += tr("Profiler version: ") + libraryVersion;
    label_3->setText(lines);
    label_4->setText(copyright);
}
